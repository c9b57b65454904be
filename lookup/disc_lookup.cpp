// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc_lookup.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <memory>

#include "musicbrainz_answers.h"

namespace {

bool isReleaseId(const QString& text) {
  static const QRegularExpression shape(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  return shape.match(text).hasMatch();
}

QUrl withPath(const QUrl& base, const QString& pathAndQuery) {
  QString text = base.toString(QUrl::FullyEncoded);
  while (text.endsWith(QLatin1Char('/'))) {
    text.chop(1);
  }
  return QUrl(text + pathAndQuery, QUrl::StrictMode);
}

}  // namespace

DiscLookup::DiscLookup(Settings settings, MusicBrainzToc toc, QString discId, OnlineCache cache)
    : settings_(std::move(settings)),
      toc_(std::move(toc)),
      discId_(std::move(discId)),
      cache_(std::move(cache)) {
  // Redirects are followed here, so that each hop is checked and counted.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  answer_.discId = discId_;
}

void DiscLookup::start(std::function<void(std::optional<LookupAnswer>, QString)> done) {
  done_ = std::move(done);
  const QUrl url =
      withPath(settings_.musicBrainz,
               QStringLiteral("/ws/2/discid/") + discId_ + QStringLiteral("?toc=") +
                   toc_.numbers().join(QLatin1Char('+')) +
                   QStringLiteral("&cdstubs=no&inc=artist-credits+recordings&fmt=json"));
  fetch(url, kMaxNamesAnswerBytes, [this](const Fetched& fetched) { namesFetched(fetched); });
}

void DiscLookup::fetch(const QUrl& url, qsizetype maxBytes, FetchDone done, int redirects,
                       int retries) {
  // At most one request a second, the pace MusicBrainz asks of every client.
  const qint64 waitMs = sinceLastRequest_.isValid()
                            ? std::max<qint64>(0, kMinRequestGapMs - sinceLastRequest_.elapsed())
                            : 0;
  QTimer::singleShot(static_cast<int>(waitMs), this,
                     [this, url, maxBytes, done = std::move(done), redirects, retries] {
                       sendPaced(url, maxBytes, done, redirects, retries);
                     });
}

void DiscLookup::sendPaced(const QUrl& url, qsizetype maxBytes, FetchDone done, int redirects,
                           int retries) {
  sinceLastRequest_.start();
  QNetworkRequest request(url);
  request.setRawHeader("User-Agent", settings_.userAgent);
  request.setRawHeader("Accept", "application/json");
  request.setTransferTimeout(settings_.transferTimeoutMs);
  QNetworkReply* reply = network_.get(request);
  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLarge, maxBytes] {
    body->append(reply->read(maxBytes + 1 - body->size()));
    if (body->size() > maxBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  connect(
      reply, &QNetworkReply::finished, this,
      [this, reply, body, tooLarge, url, maxBytes, done = std::move(done), redirects, retries] {
        reply->deleteLater();
        if (*tooLarge) {
          done({0,
                {},
                QStringLiteral("the answer from %1 is larger than %2 bytes")
                    .arg(url.host())
                    .arg(maxBytes)});
          return;
        }
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid()) {
          done({0,
                {},
                QStringLiteral("no answer from %1: %2").arg(url.host(), reply->errorString())});
          return;
        }
        const int status = statusValue.toInt();
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
          const std::optional<QUrl> target = RedirectTarget(url, reply->rawHeader("Location"));
          if (!target || redirects >= kMaxRedirects) {
            done({0,
                  {},
                  QStringLiteral("%1 redirects where it may not, or too often").arg(url.host())});
            return;
          }
          fetch(*target, maxBytes, done, redirects + 1, retries);
          return;
        }
        if (status == 503) {
          const std::optional<int32_t> after =
              RetryAfterSeconds(reply->rawHeader("Retry-After"), kMaxRetryAfterSeconds);
          if (!after || retries >= kMaxRetriesAfter503) {
            done(
                {0,
                 {},
                 QStringLiteral("%1 is busy (503) and asks no retry soon enough").arg(url.host())});
            return;
          }
          QTimer::singleShot(*after * 1000, this, [this, url, maxBytes, done, redirects, retries] {
            fetch(url, maxBytes, done, redirects, retries + 1);
          });
          return;
        }
        if (reply->error() != QNetworkReply::NoError && status < 400) {
          done({0,
                {},
                QStringLiteral("the answer from %1 broke off: %2")
                    .arg(url.host(), reply->errorString())});
          return;
        }
        body->append(reply->read(maxBytes + 1 - body->size()));
        if (body->size() > maxBytes) {
          done({0,
                {},
                QStringLiteral("the answer from %1 is larger than %2 bytes")
                    .arg(url.host())
                    .arg(maxBytes)});
          return;
        }
        done({status, *body, {}});
      });
}

void DiscLookup::namesFetched(const Fetched& fetched) {
  answer_.checkedAtSeconds = QDateTime::currentSecsSinceEpoch();
  if (!fetched.failure.isEmpty()) {
    finish(std::nullopt, fetched.failure);
    return;
  }
  if (fetched.status == 404) {
    answer_.outcome = LookupAnswer::Outcome::Unknown;
    cache_.keepAnswer(answer_);
    finish(answer_, QStringLiteral("MusicBrainz does not know the disc"));
    return;
  }
  if (fetched.status != 200) {
    finish(std::nullopt, QStringLiteral("MusicBrainz answered %1").arg(fetched.status));
    return;
  }
  DiscAnswerProblem problem = DiscAnswerProblem::None;
  const std::optional<PickedRelease> release =
      ReadDiscAnswer(fetched.body, discId_, toc_.trackCount(), problem);
  if (!release) {
    if (problem == DiscAnswerProblem::NotJson) {
      finish(std::nullopt, QStringLiteral("MusicBrainz's answer is not the JSON expected"));
      return;
    }
    answer_.outcome = LookupAnswer::Outcome::Unknown;
    cache_.keepAnswer(answer_);
    finish(answer_,
           problem == DiscAnswerProblem::NoMatchingMedium
               ? QStringLiteral("no release MusicBrainz knows has %1 tracks").arg(toc_.trackCount())
               : QStringLiteral("MusicBrainz does not know the disc"));
    return;
  }
  answer_.outcome = LookupAnswer::Outcome::Found;
  answer_.title = release->title;
  answer_.artist = release->artist;
  answer_.trackTitles = release->trackTitles;
  // Cut and cleaned as the answer keeps them, so that what is told is what is kept.
  answer_ = LookupAnswer::fromText(answer_.toText()).value_or(answer_);
  cache_.keepAnswer(answer_);
  if (!isReleaseId(release->releaseId)) {
    finish(answer_, {});
    return;
  }
  const QUrl cover =
      withPath(settings_.coverArtArchive,
               QStringLiteral("/release/") + release->releaseId + QStringLiteral("/front-250"));
  fetch(cover, OnlineCache::kMaxCoverBytes,
        [this](const Fetched& coverFetched) { this->coverFetched(coverFetched); });
}

void DiscLookup::coverFetched(const Fetched& fetched) {
  // The names stand without a cover; a cover that failed is only told.
  if (!fetched.failure.isEmpty()) {
    finish(answer_, QStringLiteral("no cover: ") + fetched.failure);
    return;
  }
  if (fetched.status == 404) {
    finish(answer_, {});
    return;
  }
  const CoverImageType type = CoverImageTypeOf(fetched.body);
  if (fetched.status != 200 || type == CoverImageType::NotAnImage) {
    finish(answer_, QStringLiteral("no cover: the Cover Art Archive's answer is no image"));
    return;
  }
  cache_.keepCover(discId_, fetched.body,
                   type == CoverImageType::Jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
  finish(answer_, {});
}

void DiscLookup::finish(std::optional<LookupAnswer> answer, const QString& why) {
  if (done_) {
    auto done = std::move(done_);
    done_ = nullptr;
    done(std::move(answer), why);
  }
}
