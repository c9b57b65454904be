// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/sqlite_settings_store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_test_support.h"
#include "platform/storage/sqlite_database.h"
#include "support/read_only_folder.h"

namespace {

// Exercises a settings store kept in an SQLite file by reading and writing through the store while
// disturbing the same file from outside, with raw connections, child processes, permissions and
// plain bytes. The fixture supplies a path in a fresh temporary folder. A store's write makes the
// folders, the file and its setting table, so the raw connections are opened after one. Where the
// file cannot be used, a read is expected to give no value and a single line on stderr, and a save
// to throw SettingsWriteError.
const QString kApp = QStringLiteral("TEMBRA");

// The mask keeps the permission bits along with set-user-ID, set-group-ID and sticky, so a stray
// special bit fails a comparison too. A path that cannot be examined gives 0, which matches
// neither 0600 nor 0700.
mode_t ModeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Counts line ends, so a last line without a newline is not counted.
int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Goes around the store to reach the file itself. SQLite can create the file but not its folders,
// so a store has to have written first. The result of open is dropped here; callers assert on the
// statement they run next.
SqliteConnection OpenDirectly(const QString& path) {
  SqliteConnection connection;
  connection.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  return connection;
}

bool Execute(const SqliteConnection& connection, const QByteArray& sql) {
  return connection.execute(sql.constData()) == SQLITE_OK;
}

class SqliteSettingsStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  // Initialised from folder, which therefore has to be declared first. Neither "new" nor "sonavel"
  // exists at the start, so the store has two levels of folders to make.
  const QString path = folder.filePath(QStringLiteral("new/sonavel/settings.sqlite3"));
};

// An empty or relative value counts as no value: "relative/config" is not joined to anything, and
// the path falls back to .config under the home folder passed as the second argument.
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

// Sets an environment variable, or unsets it for a null value, until the end
// of the scope.
class ScopedVariable {
 public:
  // The initialisers run before the body, so the old state is taken before the variable changes.
  // Only the pointer to the name is kept, so the name must outlive the object, as a string literal
  // does.
  ScopedVariable(const char* name, const char* value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value != nullptr) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  // Tells a variable that was unset from one that was set but empty; qgetenv gives an empty array
  // for both.
  bool had_;
  QByteArray old_;
};

TEST(SqliteSettingsStorePathTest, WithoutHomeTheFileIsUnderTheUsersHomeFromTheUserDatabase) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  // Copied out before DefaultPath runs, because getpwuid may return static storage that a later
  // call overwrites.
  const QString expected =
      QFile::decodeName(user->pw_dir) + QStringLiteral("/.config/sonavel/settings.sqlite3");
  // The cast gives both elements one type; a bare nullptr beside a string literal would leave the
  // list's type undeducible.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    const ScopedVariable noHome("HOME", home);
    // Without this, an absolute XDG_CONFIG_HOME in the tester's environment would decide the path
    // and HOME would not matter.
    const ScopedVariable noConfigHome("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SqliteSettingsStore::DefaultPath().toStdString(), expected.toStdString())
        << (home == nullptr ? "unset" : "empty");
  }
}

TEST_F(SqliteSettingsStoreTest, CreatesPrivateFoldersAndPrivateFiles) {
  const mode_t oldMask = ::umask(0);  // so that only the store decides the modes
  SqliteSettingsStore store(path);
  store.write(kApp, " 1", "TITLE", "t");
  // A write under way, to see the journal that it makes.
  SqliteConnection writer = OpenDirectly(path);
  // Takes the write lock at once; the update that follows is what brings the rollback journal into
  // being.
  ASSERT_TRUE(Execute(writer, "BEGIN IMMEDIATE"));
  ASSERT_TRUE(Execute(writer, "UPDATE setting SET value = 'u'"));
  // Has to be read before the connection closes, since closing rolls the transaction back and
  // removes the journal. A missing journal would give 0 and fail the check below.
  const mode_t journalMode = ModeOf(path + "-journal");
  writer.close();
  ::umask(oldMask);

  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(folder.filePath("new/sonavel")), 0700u);
  EXPECT_EQ(ModeOf(folder.filePath("new")), 0700u);
  EXPECT_EQ(journalMode, 0600u);
}

TEST_F(SqliteSettingsStoreTest, WriteAllThatFailsPartWayStoresNoneOfIt) {
  SqliteSettingsStore store(path);
  store.write(kApp, " 1", "TITLE", "old");
  // The file refuses the 50th of the values below, after taking the others.
  SqliteConnection other = OpenDirectly(path);
  // TITLE and ARTIST come first, so track 48 is the 50th value. RAISE(ABORT) undoes only the
  // statement that hit it and leaves the transaction open with the 49 earlier values in it; they
  // vanish only if the store rolls back.
  ASSERT_TRUE(Execute(other,
                      "CREATE TRIGGER refuse BEFORE INSERT ON setting WHEN NEW.key = ' 48'"
                      " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
  std::vector<SettingsValue> values{{" 1", "TITLE", "new"}, {" 1", "ARTIST", "new"}};
  for (int track = 1; track <= 99; ++track) {
    values.push_back({" 1", QStringLiteral(" %1").arg(track), "new"});
  }

  try {
    store.writeAll(kApp, values);
    ADD_FAILURE() << "a refused value was stored";
  } catch (const SettingsWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("refused by the test"), std::string::npos)
        << error.what();
  }

  // A second store, so that the answers come from the file and not from anything the failed one
  // may hold.
  SqliteSettingsStore reader(path);
  EXPECT_EQ(reader.read(kApp, " 1", "TITLE"), std::optional<QString>("old"));
  // ARTIST, 1 and 47 were taken before the refusal and 49 comes after it. TITLE, checked above,
  // must have gone back to its old value.
  for (const char* key : {"ARTIST", " 1", " 47", " 49"}) {
    EXPECT_EQ(reader.read(kApp, " 1", key), std::nullopt) << key;
  }
  // The same store must work again once the cause is gone, which it could not if the failed
  // transaction were still open.
  ASSERT_TRUE(Execute(other, "DROP TRIGGER refuse"));
  store.writeAll(kApp, values);
  EXPECT_EQ(reader.read(kApp, " 1", " 48"), std::optional<QString>("new"));
}

TEST_F(SqliteSettingsStoreTest, CorruptFileGivesNothingWithOneClearLineAndIsNotOverwritten) {
  // QFile creates a file but not the folders above it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray garbage(8192, '\x5a');
  // The text stands where SQLite expects its own header, so the file is rejected as not a
  // database.
  garbage.prepend("this is not a settings file");
  {
    // The inner scope closes the file, which flushes the buffered bytes before the store looks at
    // them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
  }
  SqliteSettingsStore store(path);

  testing::internal::CaptureStderr();
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::nullopt);
  // A different key, so the single line expected below is one for the file and not one for each
  // key.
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
  // With a plain file of that name in the way, the folders of path cannot be made.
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

  // The reads have already reported the trouble once, but a save must still fail aloud each time
  // the user's value would be lost.
  EXPECT_THROW(store.write(kApp, " 1", "TITLE", "t"), SettingsWriteError);
}

TEST_F(SqliteSettingsStoreTest, TwoProcessesWritingAtOnceKeepEveryValue) {
  constexpr int kKeysEach = 40;
  // Carries no data. A read returns 0 only when every write end is closed, so each child closes
  // its own copy first and the parent's close then releases both together.
  int startSignal[2];
  ASSERT_EQ(::pipe(startSignal), 0);
  const auto writer = [&](const QString& prefix) {
    return RunInChild([&, prefix] {
      ::close(startSignal[1]);
      char ignored = 0;
      if (::read(startSignal[0], &ignored, 1) != 0) {  // both start when the pipe closes
        return false;
      }
      // Opened inside the child, because an SQLite connection must not be carried across a fork.
      SqliteSettingsStore store(path);
      for (int k = 0; k < kKeysEach; ++k) {
        // The value is the square of the number in the key, so A7 holds A49 and a value stored
        // under the wrong key or by the other process shows up.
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
    // Has no end of its own: the child runs until it is killed or a report cannot be sent.
    for (int k = 0;; ++k) {
      store.write(kApp, " 1", QString::number(k), QString::number(k) + bulk);
      // Sent only after write has returned, so a number in the pipe stands for a value already
      // committed. An int is far below the size up to which pipe writes are atomic, so no report
      // arrives in part.
      if (::write(reports[1], &k, sizeof k) != sizeof k) {
        return false;
      }
    }
  });
  ::close(reports[1]);

  int committed = -1;
  int k = 0;
  // Reading goes on after the kill until the pipe ends, so reports sent before the child died
  // still count and committed may end above 25. The parent has closed its own write end; otherwise
  // this loop would never finish.
  while (::read(reports[0], &k, sizeof k) == sizeof k) {
    committed = k;
    if (committed == kKillAfter) {
      ::kill(child, SIGKILL);
    }
  }
  ::close(reports[0]);
  EXPECT_EQ(WaitForExit(child), -1);  // killed, not ended
  ASSERT_GE(committed, kKillAfter);

  {
    SqliteConnection checker;
    // Write access lets SQLite roll back a journal left by the killed writer. Without the create
    // flag, a missing file is an error and not a new empty database.
    ASSERT_EQ(checker.open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
    SqliteStatement check;
    ASSERT_EQ(checker.prepare("PRAGMA integrity_check", check), SQLITE_OK);
    ASSERT_EQ(check.step(), SQLITE_ROW);
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
  }

  SqliteSettingsStore store(path);
  // Stops at the last reported value. The one after it may or may not have been committed when the
  // child died, so nothing is expected of it.
  for (int each = 0; each <= committed; ++each) {
    EXPECT_EQ(store.read(kApp, " 1", QString::number(each)),
              std::optional<QString>(QString::number(each) + bulk))
        << each;
  }
}

TEST_F(SqliteSettingsStoreTest, WhileAnotherCopyHoldsTheLockReadsGiveTheDefaultAtOnceAndSavesFail) {
  {
    SqliteSettingsStore earlier(path);
    earlier.write(kApp, " 1", "TITLE", "stored");
  }
  // An exclusive locking mode keeps readers out whatever the file's journal mode.
  SqliteConnection holder = OpenDirectly(path);
  ASSERT_TRUE(Execute(holder, "PRAGMA locking_mode = EXCLUSIVE"));
  ASSERT_TRUE(Execute(holder, "BEGIN EXCLUSIVE"));
  ASSERT_TRUE(Execute(holder, "UPDATE setting SET value = value"));

  SqliteSettingsStore store(path, std::chrono::milliseconds(100));
  testing::internal::CaptureStderr();
  // The bounds only guard against waiting out a busy timeout on every read.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point firstStarted = Clock::now();
  const std::optional<QString> first = store.read(kApp, " 1", "TITLE");
  const Clock::duration firstTook = Clock::now() - firstStarted;
  // FAIL leaves the test at once, so the capture of stderr has to be ended first.
  if (firstTook >= std::chrono::seconds(1)) {
    testing::internal::GetCapturedStderr();
    FAIL() << "one read waited " << std::chrono::duration<double>(firstTook).count() << " s";
  }
  EXPECT_EQ(first, std::nullopt);
  // The rest of a 99-track disc's names.
  const Clock::time_point restStarted = Clock::now();
  // If each of these waited out the 100 ms timeout they would take 10 s, well past the 2 s bound,
  // so after the first locked read the others must give up without waiting.
  for (int track = 1; track <= 100; ++track) {
    EXPECT_EQ(store.read(kApp, " 1", QString::number(track)), std::nullopt);
  }
  const Clock::duration restTook = Clock::now() - restStarted;
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LT(restTook, std::chrono::seconds(2));
  EXPECT_EQ(LineCount(said), 1) << said;
  EXPECT_NE(said.find("locked"), std::string::npos) << said;

  try {
    store.write(kApp, " 1", "TITLE", "new");
    ADD_FAILURE() << "a save went through another copy's lock";
  } catch (const SettingsWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
  }

  holder.close();
  // The same store must find the value now: the missing answer given under the lock may not be
  // remembered.
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("stored"));
}

TEST_F(SqliteSettingsStoreTest, AWriteWithoutWaitingLeavesALockedFileForLaterOrFailsAsASave) {
  {
    SqliteSettingsStore earlier(path);
    earlier.write(kApp, " 1", "TITLE", "stored");
  }
  SqliteConnection holder = OpenDirectly(path);
  // In the rollback journal mode this lock refuses other writers but still lets readers in.
  ASSERT_TRUE(Execute(holder, "BEGIN IMMEDIATE"));
  ASSERT_TRUE(Execute(holder, "UPDATE setting SET value = value"));
  SqliteSettingsStore store(path);
  const std::vector<SettingsValue> values{{" 1", "TITLE", "new"}, {" 1", "ARTIST", "new too"}};

  // The same locked file gives two outcomes: kTryLater returns false and kFail throws.
  EXPECT_FALSE(store.writeAllWithoutWaiting(kApp, values, WhenLocked::kTryLater));
  try {
    store.writeAllWithoutWaiting(kApp, values, WhenLocked::kFail);
    ADD_FAILURE() << "a save went through another copy's lock";
  } catch (const SettingsWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
  }

  holder.close();
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("stored"));
  EXPECT_TRUE(store.writeAllWithoutWaiting(kApp, values, WhenLocked::kTryLater));
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("new"));
  EXPECT_EQ(store.read(kApp, " 1", "ARTIST"), std::optional<QString>("new too"));
}

// Values already read are kept only while the file is unchanged: a save by
// another copy of the program, or by any other connection, is read anew, also
// when it leaves the file's size as it was.
TEST_F(SqliteSettingsStoreTest, AValueReadBeforeIsReadAnewOnceAnotherCopyHasSavedIt) {
  const struct {
    const char* how;
    std::function<void(const QString&)> save;
  } cases[] = {
      {"another copy's store",
       [](const QString& file) { SqliteSettingsStore(file).write(kApp, " 1", "TITLE", "new"); }},
      {"another connection",
       [](const QString& file) {
         const SqliteConnection other = OpenDirectly(file);
         // A failed assertion here returns only from the lambda; it is recorded, and the loop goes
         // on.
         ASSERT_TRUE(Execute(other, "UPDATE setting SET value = 'new' WHERE key = 'TITLE'"));
       }},
  };
  for (const auto& each : cases) {
    const QString file = folder.filePath(QString::fromLatin1(each.how) + "/settings.sqlite3");
    SqliteSettingsStore store(file);
    store.write(kApp, " 1", "TITLE", "old");
    ASSERT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("old")) << each.how;
    // Repeated so that a value the store has kept is in play when the other save comes. "old" and
    // "new" are equally long, so size alone cannot give the change away.
    ASSERT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("old")) << each.how;
    each.save(file);
    EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("new")) << each.how;
  }
}

// In WAL mode a commit goes to the -wal file and leaves the database file's
// change counter as it was: such a file, which another program may have made,
// is read each time.
TEST_F(SqliteSettingsStoreTest, AFileInWalModeIsReadAnewAtEveryRead) {
  {
    SqliteSettingsStore earlier(path);
    earlier.write(kApp, " 1", "TITLE", "old");
  }
  // Stays open to the end of the test: when the last connection closes, SQLite moves the -wal
  // content into the database file, and the case would be gone.
  const SqliteConnection other = OpenDirectly(path);
  ASSERT_TRUE(Execute(other, "PRAGMA journal_mode = WAL"));
  SqliteSettingsStore store(path);
  ASSERT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("old"));
  ASSERT_TRUE(Execute(other, "UPDATE setting SET value = 'new' WHERE key = 'TITLE'"));
  EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>("new"));
}

TEST_F(SqliteSettingsStoreTest, ReadOnlyFolderShowsTheStoredNamesAndASaveReportsItsFailure) {
  const struct {
    const char* how;
    const char* title;
    std::function<void(const QString&)> save;
  } cases[] = {
      {"saved by this program", "stored",
       [](const QString& file) { SqliteSettingsStore(file).write(kApp, " 1", "TITLE", "stored"); }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.how);
    const QString file = folder.filePath(QString::fromLatin1(each.how) + "/settings.sqlite3");
    each.save(file);
    const support::ReadOnlyFolder readOnly(QFileInfo(file).absolutePath());
    // If the folder could still be written, the save below might succeed and the case would show
    // nothing.
    ASSERT_TRUE(readOnly.holds());

    SqliteSettingsStore store(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>(each.title));
    EXPECT_THROW(store.write(kApp, " 1", "TITLE", "new"), SettingsWriteError);
    // The failed save must neither lose the stored name nor leave the new one behind in the store.
    EXPECT_EQ(store.read(kApp, " 1", "TITLE"), std::optional<QString>(each.title));
    const std::string said = testing::internal::GetCapturedStderr();
    // The save's failure travels in the exception alone, and reading from such a folder is no
    // fault to report.
    EXPECT_EQ(said, "");
  }
}

// Someone who keeps a copy of settings.sqlite3 alone keeps every saved name.
TEST_F(SqliteSettingsStoreTest, OnceTheProgramHasEndedTheFileAloneHoldsEveryName) {
  const struct {
    const char* how;
    const char* title;
    std::function<void(const QString&)> save;
  } cases[] = {
      {"saved by a copy that ended without closing", "stored",
       [](const QString& file) {
         // The return type is spelled out because the body ends in _exit and would otherwise be
         // deduced as void.
         const pid_t child = RunInChild([&]() -> bool {
           SqliteSettingsStore store(file);
           store.write(kApp, " 1", "TITLE", "stored");
           ::_exit(0);  // as the program ends, without closing the store
         });
         ASSERT_EQ(WaitForExit(child), 0);
       }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.how);
    const QString file = folder.filePath(QString::fromLatin1(each.how) + "/settings.sqlite3");
    each.save(file);
    const QString copy = folder.filePath(QString::fromLatin1(each.how) + "/copy.sqlite3");
    // Takes the main file alone, so a name still sitting in a file beside it would be missing from
    // the copy.
    ASSERT_TRUE(QFile::copy(file, copy));
    EXPECT_EQ(SqliteSettingsStore(copy).read(kApp, " 1", "TITLE"),
              std::optional<QString>(each.title));
  }
}

}  // namespace
