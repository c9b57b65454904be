// SPDX-License-Identifier: GPL-3.0-or-later
// sonavel-lookup: the player's helper for names found online. Given a disc's
// table of contents, it tells on stdout what MusicBrainz knows of the disc
// (the answer format of online/lookup_answer.h), keeping it and the front
// cover in the cache, and on stderr at most one line of why there are no
// names. It runs in its own process so that the player neither waits for
// the network nor reads the network's answers itself.
//
//   sonavel-lookup --toc FIRST LAST LEAD-OUT START...
//
// Exit status 0 with an answer on stdout, 1 after a failure, 2 for wrong
// arguments. SONAVEL_MUSICBRAINZ_URL and SONAVEL_COVER_ART_URL point it at
// other servers, SONAVEL_LOOKUP_TIMEOUT_MS shortens each request's time-out
// (testing aids).

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>

#include "disc_lookup.h"
#include "online/musicbrainz_toc.h"
#include "online/online_cache.h"

namespace {

constexpr int kDeadlineMs = 60000;

QUrl baseUrl(const char* variable, const char* standard) {
  const QByteArray chosen = qgetenv(variable);
  return QUrl(QString::fromUtf8(chosen.isEmpty() ? QByteArray(standard) : chosen),
              QUrl::StrictMode);
}

void tell(const LookupAnswer& answer) {
  const QByteArray text = answer.toText();
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
  std::fflush(stdout);
}

void why(const QString& reason) {
  if (!reason.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(reason));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  if (arguments.isEmpty() || arguments.takeFirst() != QStringLiteral("--toc")) {
    std::fprintf(stderr, "usage: sonavel-lookup --toc FIRST LAST LEAD-OUT START...\n");
    return 2;
  }
  const std::optional<MusicBrainzToc> toc = MusicBrainzToc::fromNumbers(arguments);
  const QString discId = toc ? MusicBrainzDiscId(*toc) : QString();
  if (discId.isEmpty()) {
    std::fprintf(stderr, "sonavel-lookup: not a table of contents libdiscid accepts\n");
    return 2;
  }

  const OnlineCache cache = OnlineCache::fromEnvironment();
  if (const std::optional<LookupAnswer> kept = cache.answer(discId);
      kept && OnlineCache::standsAt(*kept, QDateTime::currentSecsSinceEpoch())) {
    tell(*kept);
    return 0;
  }

  DiscLookup::Settings settings{
      baseUrl("SONAVEL_MUSICBRAINZ_URL", "https://musicbrainz.org"),
      baseUrl("SONAVEL_COVER_ART_URL", "https://coverartarchive.org"),
      QByteArrayLiteral("Sonavel/" SONAVEL_VERSION " ( " SONAVEL_LOOKUP_CONTACT " )")};
  bool timeoutGiven = false;
  const int timeoutMs = qEnvironmentVariableIntValue("SONAVEL_LOOKUP_TIMEOUT_MS", &timeoutGiven);
  if (timeoutGiven && timeoutMs > 0 && timeoutMs < DiscLookup::kTransferTimeoutMs) {
    settings.transferTimeoutMs = timeoutMs;
  }
  DiscLookup lookup(settings, *toc, discId, cache);
  int exitCode = 1;
  lookup.start([&exitCode](std::optional<LookupAnswer> answer, const QString& reason) {
    if (answer) {
      tell(*answer);
      exitCode = 0;
    }
    why(reason);
    QCoreApplication::exit(exitCode);
  });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] {
    why(QStringLiteral("no answer within %1 s").arg(kDeadlineMs / 1000));
    QCoreApplication::exit(1);
  });
  deadline.start(kDeadlineMs);
  QCoreApplication::exec();
  return exitCode;
}
