#include "catalogue/sqlite_settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "catalogue/sqlite_handles.h"
#include "catalogue_test_support.h"

namespace {

const QString kApp = QStringLiteral("TEMBRA");

mode_t ModeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class SqliteSettingsStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("new/sonavel/settings.sqlite3"));
};

TEST(SqliteSettingsStorePathTest, FollowsXdgConfigHomeWhenItIsAnAbsolutePath) {
  const struct {
    const char* xdgConfigHome;
    const char* expected;
  } cases[] = {
      {"/xdg/config", "/xdg/config/sonavel/settings.sqlite3"},
      {"", "/home/u/.config/sonavel/settings.sqlite3"},
      {"relative/config", "/home/u/.config/sonavel/settings.sqlite3"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(SqliteSettingsStore::PathFor(each.xdgConfigHome, "/home/u"), each.expected)
        << each.xdgConfigHome;
  }
}

TEST_F(SqliteSettingsStoreTest, CreatesPrivateFoldersAndAPrivateFileInWalMode) {
  const mode_t oldMask = ::umask(0);  // so that only the store decides the modes
  SqliteSettingsStore store(path);
  store.write(kApp, " 1", "TITLE", "t");
  ::umask(oldMask);

  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(folder.filePath("new/sonavel")), 0700u);
  EXPECT_EQ(ModeOf(folder.filePath("new")), 0700u);
  EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
  EXPECT_EQ(FileBytes(path).mid(18, 2), QByteArray("\x02\x02", 2));  // header: WAL versions
}

TEST_F(SqliteSettingsStoreTest, CorruptFileGivesNothingWithOneClearLineAndIsNotOverwritten) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray garbage(8192, '\x5a');
  garbage.prepend("this is not a settings file");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
  }
  SqliteSettingsStore store(path);

  testing::internal::CaptureStderr();
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::nullopt);
  EXPECT_EQ(store.read(kApp, " 1", "ARTIST"), std::nullopt);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(said), 1) << said;
  EXPECT_NE(said.find(path.toStdString()), std::string::npos) << said;
  EXPECT_NE(said.find("not a database"), std::string::npos) << said;

  try {
    store.write(kApp, " 1", "TITLE", "t");
    ADD_FAILURE() << "a write into a corrupt file succeeded";
  } catch (const SettingsWriteError& error) {
    EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
  }
  EXPECT_EQ(FileBytes(path), garbage);
}

TEST_F(SqliteSettingsStoreTest, FolderThatCannotBeMadeGivesNothingOnReadAndAnErrorOnWrite) {
  QFile blocker(folder.filePath("new"));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SqliteSettingsStore store(path);

  testing::internal::CaptureStderr();
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::nullopt);
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::nullopt);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(said), 1) << said;
  EXPECT_NE(said.find(folder.filePath("new").toStdString()), std::string::npos) << said;

  EXPECT_THROW(store.write(kApp, " 1", "TITLE", "t"), SettingsWriteError);
}

TEST_F(SqliteSettingsStoreTest, TwoProcessesWritingAtOnceKeepEveryValue) {
  constexpr int kKeysEach = 40;
  int startSignal[2];
  ASSERT_EQ(::pipe(startSignal), 0);
  const auto writer = [&](const QString& prefix) {
    return RunInChild([&, prefix] {
      ::close(startSignal[1]);
      char ignored = 0;
      if (::read(startSignal[0], &ignored, 1) != 0) {  // both start when the pipe closes
        return false;
      }
      SqliteSettingsStore store(path);
      for (int k = 0; k < kKeysEach; ++k) {
        store.write(kApp, " 1", prefix + QString::number(k), prefix + QString::number(k * k));
      }
      return true;
    });
  };
  const pid_t first = writer("A");
  const pid_t second = writer("B");
  ::close(startSignal[0]);
  ::close(startSignal[1]);

  EXPECT_EQ(WaitForExit(first), 0);
  EXPECT_EQ(WaitForExit(second), 0);
  SqliteSettingsStore store(path);
  for (const QString prefix : {"A", "B"}) {
    for (int k = 0; k < kKeysEach; ++k) {
      EXPECT_EQ(store.read(kApp, " 1", prefix + QString::number(k)),
                std::optional<QString>(prefix + QString::number(k * k)))
          << prefix.toStdString() << k;
    }
  }
}

TEST_F(SqliteSettingsStoreTest, WriterKilledInTheMiddleOfItsWritesLeavesEveryCommittedValue) {
  constexpr int kKillAfter = 25;
  const QString bulk(4096, QLatin1Char('v'));
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  const pid_t child = RunInChild([&] {
    ::close(reports[0]);
    SqliteSettingsStore store(path);
    for (int k = 0;; ++k) {
      store.write(kApp, " 1", QString::number(k), QString::number(k) + bulk);
      if (::write(reports[1], &k, sizeof k) != sizeof k) {
        return false;
      }
    }
  });
  ::close(reports[1]);

  int committed = -1;
  int k = 0;
  while (::read(reports[0], &k, sizeof k) == sizeof k) {
    committed = k;
    if (committed == kKillAfter) {
      ::kill(child, SIGKILL);
    }
  }
  ::close(reports[0]);
  EXPECT_EQ(WaitForExit(child), -1);  // killed, not ended
  ASSERT_GE(committed, kKillAfter);

  sqlite3* raw = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
      SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(raw);

  SqliteSettingsStore store(path);
  for (int each = 0; each <= committed; ++each) {
    EXPECT_EQ(store.read(kApp, " 1", QString::number(each)),
              std::optional<QString>(QString::number(each) + bulk))
        << each;
  }
}

}  // namespace
