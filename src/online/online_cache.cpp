// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

bool writeWhole(const QString& path, QByteArrayView bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return false;
  }
  if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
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
  QFile file(path(discId, QStringLiteral("names")));
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  // One byte beyond the bound tells a file that is too long.
  const QByteArray text = file.read(LookupAnswer::kMaxBytes + 1);
  std::optional<LookupAnswer> kept = LookupAnswer::fromText(text);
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
    const QFileInfo file(path(discId, suffix));
    if (file.isFile() && file.size() > 0 && file.size() <= kMaxCoverBytes) {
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
