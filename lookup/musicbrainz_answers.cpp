// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <tuple>

namespace {

// A release date as it sorts: as text, so that "1991" comes before
// "1991-09-24" and both before "1992"; no date at all after every date.
QString sortableDate(const QString& date) {
  return date.isEmpty() ? QStringLiteral("\xff") : date;
}

QString artistCredit(const QJsonArray& credits) {
  QString artist;
  for (const QJsonValue credit : credits) {
    const QJsonObject part = credit.toObject();
    artist += part.value(QStringLiteral("name")).toString();
    artist += part.value(QStringLiteral("joinphrase")).toString();
  }
  return artist;
}

struct MediumAt {
  QJsonObject release;
  QJsonObject medium;
};

}  // namespace

std::optional<size_t> PickReleaseCandidate(const std::vector<ReleaseCandidate>& candidates,
                                           int32_t discTrackCount) {
  std::optional<size_t> best;
  const auto key = [](const ReleaseCandidate& c) {
    return std::make_tuple(!c.carriesDisc, sortableDate(c.date), c.releaseId, c.mediumPosition);
  };
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].trackCount != discTrackCount) {
      continue;
    }
    if (!best || key(candidates[i]) < key(candidates[*best])) {
      best = i;
    }
  }
  return best;
}

std::optional<PickedRelease> ReadDiscAnswer(QByteArrayView json, const QString& discId,
                                            int32_t discTrackCount, DiscAnswerProblem& problem) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    problem = DiscAnswerProblem::NotJson;
    return std::nullopt;
  }
  const QJsonArray releases = document.object().value(QStringLiteral("releases")).toArray();
  if (releases.isEmpty()) {
    problem = DiscAnswerProblem::NoRelease;
    return std::nullopt;
  }
  std::vector<ReleaseCandidate> candidates;
  std::vector<MediumAt> media;
  for (const QJsonValue releaseValue : releases) {
    const QJsonObject release = releaseValue.toObject();
    for (const QJsonValue mediumValue : release.value(QStringLiteral("media")).toArray()) {
      const QJsonObject medium = mediumValue.toObject();
      const QJsonArray tracks = medium.value(QStringLiteral("tracks")).toArray();
      bool carriesDisc = false;
      for (const QJsonValue disc : medium.value(QStringLiteral("discs")).toArray()) {
        carriesDisc =
            carriesDisc || disc.toObject().value(QStringLiteral("id")).toString() == discId;
      }
      // The count that matters is of the tracks named, whatever "track-count" says.
      candidates.push_back({release.value(QStringLiteral("id")).toString(),
                            release.value(QStringLiteral("date")).toString(),
                            medium.value(QStringLiteral("position")).toInt(1),
                            static_cast<int32_t>(tracks.size()), carriesDisc});
      media.push_back({release, medium});
    }
  }
  const std::optional<size_t> picked = PickReleaseCandidate(candidates, discTrackCount);
  if (!picked) {
    problem = DiscAnswerProblem::NoMatchingMedium;
    return std::nullopt;
  }
  const MediumAt& chosen = media[*picked];
  PickedRelease names;
  names.releaseId = chosen.release.value(QStringLiteral("id")).toString();
  names.title = chosen.release.value(QStringLiteral("title")).toString();
  names.artist = artistCredit(chosen.release.value(QStringLiteral("artist-credit")).toArray());
  std::vector<std::pair<int, QString>> tracks;
  const QJsonArray trackArray = chosen.medium.value(QStringLiteral("tracks")).toArray();
  for (qsizetype i = 0; i < trackArray.size(); ++i) {
    const QJsonObject track = trackArray.at(i).toObject();
    QString title = track.value(QStringLiteral("title")).toString();
    if (title.isEmpty()) {
      title = track.value(QStringLiteral("recording"))
                  .toObject()
                  .value(QStringLiteral("title"))
                  .toString();
    }
    tracks.emplace_back(track.value(QStringLiteral("position")).toInt(static_cast<int>(i + 1)),
                        title);
  }
  std::stable_sort(tracks.begin(), tracks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& track : tracks) {
    names.trackTitles.push_back(track.second);
  }
  problem = DiscAnswerProblem::None;
  return names;
}

std::optional<QUrl> RedirectTarget(const QUrl& from, QByteArrayView location) {
  if (location.isEmpty() || location.size() > 4096) {
    return std::nullopt;
  }
  const QUrl relative(QString::fromUtf8(location.toByteArray()), QUrl::StrictMode);
  if (!relative.isValid()) {
    return std::nullopt;
  }
  const QUrl target = from.resolved(relative);
  const QString scheme = target.scheme();
  if (!target.isValid() || target.host().isEmpty() ||
      (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
    return std::nullopt;
  }
  if (from.scheme() == QStringLiteral("https") && scheme != QStringLiteral("https")) {
    return std::nullopt;
  }
  return target;
}

std::optional<int32_t> RetryAfterSeconds(QByteArrayView header, int32_t maxSeconds) {
  const QByteArray text = header.toByteArray().trimmed();
  if (text.isEmpty() || text.size() > 9) {
    return std::nullopt;
  }
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  const int32_t seconds = text.toInt();
  if (seconds > maxSeconds) {
    return std::nullopt;
  }
  return seconds;
}

CoverImageType CoverImageTypeOf(QByteArrayView bytes) {
  static constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF &&
      static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
      static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9) {
    return CoverImageType::Jpeg;
  }
  if (bytes.size() >= 16 && bytes.first(8) == QByteArrayView(kPngSignature, 8) &&
      bytes.sliced(12, 4) == QByteArrayView("IHDR")) {
    return CoverImageType::Png;
  }
  return CoverImageType::NotAnImage;
}
