// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/log_categories.h"
#include "common/regular_file.h"
#include "online/musicbrainz_toc.h"

namespace {

const QStringList kCoverSuffixes = {QStringLiteral("jpg"), QStringLiteral("png")};

bool makeFolder(const QString& folder) {
  QDir dir;
  if (!dir.mkpath(folder)) {
    return false;
  }
  // The names of the user's discs are the user's own business.
  return QFile::setPermissions(
      folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A link in the cache is replaced, never written through: it could name any
// file of the user's.
bool writeWhole(const QString& path, QByteArrayView bytes) {
  QString failure;
  if (!regular_file::Replace(path, bytes, 0600, &failure)) {
    qCWarning(sonavelOnline, "sonavel: cannot write %s: %s", qUtf8Printable(path),
              qUtf8Printable(failure));
    return false;
  }
  return true;
}

}  // namespace

OnlineCache OnlineCache::fromEnvironment() {
  // GenericCacheLocation is $XDG_CACHE_HOME, else ~/.cache.
  return OnlineCache(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QStringLiteral("/sonavel"));
}

QString OnlineCache::path(const QString& discId, const QString& suffix) const {
  return folder_ + QLatin1Char('/') + discId + QLatin1Char('.') + suffix;
}

std::optional<LookupAnswer> OnlineCache::answer(const QString& discId) const {
  if (!IsMusicBrainzDiscId(discId)) {
    return std::nullopt;
  }
  const QString names = path(discId, QStringLiteral("names"));
  QString refusal;
  // One byte beyond the bound tells a file that is too long.
  const std::optional<QByteArray> text = regular_file::Read(names, LookupAnswer::kMaxBytes + 1,
                                                            regular_file::Links::kRefuse, &refusal);
  if (!text) {
    if (!refusal.isEmpty()) {
      qCWarning(sonavelOnline, "sonavel: %s: %s; not read", qUtf8Printable(names),
                qUtf8Printable(refusal));
    }
    return std::nullopt;
  }
  std::optional<LookupAnswer> kept = LookupAnswer::fromText(*text);
  if (!kept || kept->discId != discId) {
    return std::nullopt;
  }
  return kept;
}

bool OnlineCache::standsAt(const LookupAnswer& answer, int64_t nowSeconds) {
  return answer.outcome == LookupAnswer::Outcome::Found ||
         (nowSeconds >= answer.checkedAtSeconds &&
          nowSeconds - answer.checkedAtSeconds < kUnknownRetrySeconds);
}

QString OnlineCache::coverFile(const QString& discId) const {
  if (!IsMusicBrainzDiscId(discId)) {
    return {};
  }
  for (const QString& suffix : kCoverSuffixes) {
    const QString cover = path(discId, suffix);
    const regular_file::Check check = regular_file::Inspect(cover, regular_file::Links::kRefuse);
    if (check.found == regular_file::Check::Found::kRefused) {
      qCWarning(sonavelOnline, "sonavel: %s: %s; not read", qUtf8Printable(cover),
                qUtf8Printable(check.refusal));
      continue;
    }
    const QFileInfo file(cover);
    if (check.found == regular_file::Check::Found::kRegular && file.size() > 0 &&
        file.size() <= kMaxCoverBytes) {
      return file.absoluteFilePath();
    }
  }
  return {};
}

bool OnlineCache::keepAnswer(const LookupAnswer& answer) const {
  return IsMusicBrainzDiscId(answer.discId) && makeFolder(folder_) &&
         writeWhole(path(answer.discId, QStringLiteral("names")), answer.toText());
}

bool OnlineCache::keepCover(const QString& discId, QByteArrayView bytes,
                            const QString& suffix) const {
  if (!IsMusicBrainzDiscId(discId) || !kCoverSuffixes.contains(suffix) || !makeFolder(folder_) ||
      !writeWhole(path(discId, suffix), bytes)) {
    return false;
  }
  // One cover per disc: one of the other type would be found first.
  for (const QString& other : kCoverSuffixes) {
    if (other != suffix) {
      QFile::remove(path(discId, other));
    }
  }
  return true;
}
