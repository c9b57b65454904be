// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "online/lookup_answer.h"
#include "online/musicbrainz_toc.h"
#include "online/online_cache.h"

class QNetworkReply;

// One disc looked up: its names from MusicBrainz's disc ID lookup (with the
// table of contents for a disc whose exact ID is unknown), then its front
// cover from the Cover Art Archive, both kept in the cache. At most one
// request a second, each with a time-out and a bound on what is read; a 503
// is retried after its Retry-After; redirects are followed by hand, a few
// at most.
class DiscLookup : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxNamesAnswerBytes = qsizetype{2} * 1024 * 1024;
  static constexpr int kTransferTimeoutMs = 10000;
  static constexpr int kMinRequestGapMs = 1000;
  static constexpr int kMaxRedirects = 5;
  static constexpr int kMaxRetriesAfter503 = 2;
  static constexpr int32_t kMaxRetryAfterSeconds = 30;

  struct Settings {
    QUrl musicBrainz;
    QUrl coverArtArchive;
    QByteArray userAgent;
    int transferTimeoutMs = kTransferTimeoutMs;
  };

  DiscLookup(Settings settings, MusicBrainzToc toc, QString discId, OnlineCache cache);

  // Starts the lookup; `done` gets the answer to tell the player (nullopt
  // after a failure) and, for a failure or an unknown disc, why.
  void start(std::function<void(std::optional<LookupAnswer>, QString why)> done);

 private:
  struct Fetched {
    int status = 0;
    QByteArray body;
    QString failure;  // empty when an HTTP answer came
  };
  using FetchDone = std::function<void(Fetched)>;

  void fetch(const QUrl& url, qsizetype maxBytes, FetchDone done, int redirects = 0,
             int retries = 0);
  void sendPaced(const QUrl& url, qsizetype maxBytes, FetchDone done, int redirects, int retries);
  void namesFetched(const Fetched& fetched);
  void coverFetched(const Fetched& fetched);
  void finish(std::optional<LookupAnswer> answer, const QString& why);

  Settings settings_;
  MusicBrainzToc toc_;
  QString discId_;
  OnlineCache cache_;
  QNetworkAccessManager network_;
  QElapsedTimer sinceLastRequest_;
  LookupAnswer answer_;
  std::function<void(std::optional<LookupAnswer>, QString)> done_;
};
