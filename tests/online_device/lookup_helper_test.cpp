// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup helper itself against a stand-in for MusicBrainz and the Cover
// Art Archive on the loopback address, read by the player's side as the
// program reads it: every bad answer leaves the names as they were (the
// defaults, or what the cache holds) with at most one stderr line.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

#include "online/lookup_answer.h"
#include "online/online_cache.h"
#include "online/online_disc_lookup.h"
#include "platform/process/qt_background_process.h"
#include "support/named_case.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;

const QString kDiscId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");

MusicBrainzToc documentedToc() {
  return *MusicBrainzToc::fromNumbers(
      QStringLiteral("1 6 95462 150 15363 32314 46592 63414 80489").split(' '));
}

// The stand-in server, started for one scenario and ended by its PID.
class StandIn {
 public:
  explicit StandIn(const QString& scenario, const QString& requestLog) {
    server_.setProgram(QStringLiteral("/usr/bin/python3"));
    server_.setArguments({QStringLiteral(SONAVEL_MUSICBRAINZ_STAND_IN), scenario, requestLog});
    server_.start();
    if (server_.waitForReadyRead(10000)) {
      port_ = server_.readLine().trimmed().toInt();
    }
  }
  ~StandIn() {
    if (server_.processId() > 0) {
      ::kill(static_cast<pid_t>(server_.processId()), SIGTERM);
      server_.waitForFinished(5000);
    }
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  int port() const { return port_; }

 private:
  QProcess server_;
  int port_ = 0;
};

// A port on the loopback address that nothing listens on.
int closedPort() {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socketFd);
  return ntohs(address.sin_port);
}

struct Outcome {
  std::optional<FoundOnline> found;
  QStringList reports;
  bool asked = false;
};

// Runs one lookup of the documented disc through the player's side with the
// helper pointed at `musicBrainz` and `coverArt`.
Outcome lookUp(const QString& cacheHome, const QString& musicBrainz, const QString& coverArt,
               const QString& helperProgram = QStringLiteral(SONAVEL_LOOKUP_BINARY)) {
  qputenv("XDG_CACHE_HOME", cacheHome.toUtf8());
  qputenv("SONAVEL_MUSICBRAINZ_URL", musicBrainz.toUtf8());
  qputenv("SONAVEL_COVER_ART_URL", coverArt.toUtf8());
  qputenv("SONAVEL_LOOKUP_TIMEOUT_MS", "2000");
  QtBackgroundProcess helper(OnlineDiscLookup::kMaxHelperOutputBytes,
                             OnlineDiscLookup::kHelperTimeLimitMs);
  Outcome outcome;
  OnlineDiscLookup lookup(
      {true, helperProgram, OnlineCache(cacheHome + QStringLiteral("/sonavel"))}, helper,
      [&](const QString& line) { outcome.reports << line; },
      [] { return QDateTime::currentSecsSinceEpoch(); });
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  const uint64_t before = lookup.generation();
  lookup.trackOneHeard();
  outcome.asked = lookup.asked();
  if (outcome.asked) {
    support::WaitUntil([&] { return !outcome.reports.isEmpty() || lookup.generation() != before; },
                       std::chrono::seconds(30));
    // The helper ends at most a moment later: a second line would come by then.
    support::WaitUntil([&] { return outcome.reports.size() > 1; }, std::chrono::milliseconds(500));
  }
  outcome.found = lookup.found();
  return outcome;
}

class LookupHelperAgainstStandIn : public testing::Test {
 protected:
  QTemporaryDir folder;
};

TEST_F(LookupHelperAgainstStandIn, NamesTheDiscAndKeepsItsCoverFromADocumentedAnswer) {
  const QString log = folder.filePath(QStringLiteral("requests"));
  StandIn server(QStringLiteral("found"), log);
  ASSERT_NE(server.port(), 0);
  const Outcome outcome = lookUp(folder.path(), server.url(), server.url());
  ASSERT_TRUE(outcome.found) << outcome.reports.join('\n').toStdString();
  EXPECT_TRUE(outcome.reports.isEmpty()) << outcome.reports.join('\n').toStdString();
  // The earliest of the two releases.
  EXPECT_EQ(outcome.found->names.title, QStringLiteral("Stand-in Album"));
  EXPECT_EQ(outcome.found->names.performer, QStringLiteral("Stand-in Artist & Friends"));
  EXPECT_EQ(outcome.found->names.trackTitle(6), QStringLiteral("Stand-in Song 6"));
  EXPECT_EQ(outcome.found->coverFile,
            folder.filePath(QStringLiteral("sonavel/") + kDiscId + QStringLiteral(".jpg")));

  QFile requests(log);
  ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = requests.readAll().trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3);  // names, the archive's redirect, the image
  const QList<QByteArray> names = lines.at(0).split('\t');
  EXPECT_EQ(names.at(1),
            "/ws/2/discid/49HHV7Eb8UKF3aQiNmu1GR8vKTY-?toc=1+6+95462+150+15363+32314+46592+"
            "63414+80489&cdstubs=no&inc=artist-credits+recordings&fmt=json");
  EXPECT_TRUE(names.at(2).startsWith("Sonavel/1.0.0 ( ")) << names.at(2).toStdString();
  EXPECT_EQ(lines.at(1).split('\t').at(1),
            "/release/76df3287-6cda-33eb-8e9a-044b5e15ffdd/front-250");
  // At most one request a second.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    EXPECT_GE(
        lines.at(i).split('\t').at(0).toDouble() - lines.at(i - 1).split('\t').at(0).toDouble(),
        0.99);
  }

  // The next start finds it in the cache, with nothing to connect to.
  const Outcome offline =
      lookUp(folder.path(), QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
             QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  EXPECT_FALSE(offline.asked);
  ASSERT_TRUE(offline.found);
  EXPECT_EQ(offline.found->names.title, QStringLiteral("Stand-in Album"));
  EXPECT_FALSE(offline.found->coverFile.isEmpty());
  EXPECT_TRUE(offline.reports.isEmpty());
}

struct BadAnswer {
  const char* name;
  const char* scenario;
  const char* reportContains;
  bool namesFound;
};

class LookupSurvives : public testing::TestWithParam<BadAnswer> {
 protected:
  QTemporaryDir folder;
};

TEST_P(LookupSurvives, EachBadAnswerWithTheNamesAsTheyWereAndOneLine) {
  const BadAnswer& bad = GetParam();
  const QString scenario = QString::fromLatin1(bad.scenario);
  const bool served = scenario != QStringLiteral("refused") &&
                      scenario != QStringLiteral("no-network") && scenario != QStringLiteral("dns");
  std::optional<StandIn> server;
  QString url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
  QString helper = QStringLiteral(SONAVEL_LOOKUP_BINARY);
  if (served) {
    server.emplace(scenario, folder.filePath(QStringLiteral("requests")));
    ASSERT_NE(server->port(), 0);
    url = server->url();
  } else if (scenario != QStringLiteral("refused")) {
    // A process with no network at all: only the loopback device, down.
    helper = QStringLiteral(SONAVEL_WITHOUT_NETWORK);
    qputenv("SONAVEL_LOOKUP_BINARY", SONAVEL_LOOKUP_BINARY);
    if (scenario == QStringLiteral("dns")) {
      url = QStringLiteral("https://musicbrainz.invalid");
    }
  }
  const Outcome outcome = lookUp(folder.path(), url, url, helper);
  EXPECT_TRUE(outcome.asked);
  ASSERT_EQ(outcome.reports.size(), 1) << outcome.reports.join('\n').toStdString();
  EXPECT_TRUE(outcome.reports.first().contains(QString::fromLatin1(bad.reportContains)))
      << outcome.reports.first().toStdString();
  EXPECT_FALSE(outcome.reports.first().contains(QChar(0x202E)));
  EXPECT_EQ(outcome.found.has_value(), bad.namesFound);
  if (outcome.found) {
    EXPECT_EQ(outcome.found->names.trackTitles.size(), 6U);
    EXPECT_TRUE(outcome.found->coverFile.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupSurvives,
    testing::Values(BadAnswer{"NoNetwork", "no-network", "no answer from 127.0.0.1", false},
                    BadAnswer{"DnsFailure", "dns", "no answer from musicbrainz.invalid", false},
                    BadAnswer{"ConnectionRefused", "refused", "no answer from 127.0.0.1", false},
                    BadAnswer{"ServerNeverAnswers", "silent", "no answer from 127.0.0.1", false},
                    BadAnswer{"NotFound", "not-found", "MusicBrainz does not know the disc", false},
                    BadAnswer{"BusyWithALongRetryAfter", "busy", "busy (503)", false},
                    BadAnswer{"MalformedJson", "malformed", "not the JSON expected", false},
                    BadAnswer{"TruncatedJson", "truncated", "not the JSON expected", false},
                    BadAnswer{"HundredMegabytes", "huge", "larger than 2097152 bytes", false},
                    BadAnswer{"NamesRedirectLoop", "names-redirect-loop", "redirects", false},
                    BadAnswer{"FewerTracksThanTheDisc", "fewer-tracks", "has 6 tracks", false},
                    BadAnswer{"MoreTracksThanTheDisc", "more-tracks", "has 6 tracks", false},
                    BadAnswer{"CoverNotAnImage", "cover-not-image", "no cover", true},
                    BadAnswer{"CoverRedirectLoop", "redirect-loop", "no cover", true}),
    named_case::RowName());

TEST_F(LookupHelperAgainstStandIn, HonoursA503sRetryAfterAndThenTakesTheAnswer) {
  StandIn server(QStringLiteral("busy-then-found"), folder.filePath(QStringLiteral("requests")));
  const Outcome outcome = lookUp(folder.path(), server.url(), server.url());
  ASSERT_TRUE(outcome.found) << outcome.reports.join('\n').toStdString();
  EXPECT_TRUE(outcome.reports.isEmpty());
  QFile requests(folder.filePath(QStringLiteral("requests")));
  ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = requests.readAll().trimmed().split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_GE(lines.at(1).split('\t').at(0).toDouble() - lines.at(0).split('\t').at(0).toDouble(),
            0.99);
}

TEST_F(LookupHelperAgainstStandIn,
       NamesWithControlsOverridesAndTenThousandCharactersAreShownSafely) {
  StandIn server(QStringLiteral("odd-names"), folder.filePath(QStringLiteral("requests")));
  const Outcome outcome = lookUp(folder.path(), server.url(), server.url());
  ASSERT_TRUE(outcome.found);
  const DiscText& names = outcome.found->names;
  for (const QString& name : {names.title, names.performer, names.trackTitle(1)}) {
    EXPECT_FALSE(name.contains(QChar(0x202E))) << name.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('\n')));
    EXPECT_FALSE(name.contains(QChar(0x1B)));
    EXPECT_LE(name.size(), DiscText::kMaxCharacters);
  }
  EXPECT_EQ(names.performer.left(3), QStringLiteral("AAA"));
}

}  // namespace
