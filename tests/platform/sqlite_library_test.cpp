// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/sqlite_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "catalogue/sqlite_settings_store.h"
#include "platform/storage/sqlite_database.h"
#include "registry/sqlite_registry_store.h"

// This test program links no SQLite of its own, so libsqlite3 is in the
// process exactly while the program's code holds it.

namespace {

bool SqliteIsMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read /proc/self/maps";
    return false;
  }
  return maps.readAll().contains("libsqlite3");
}

class SqliteLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(SqliteIsMapped()) << "SQLite is loaded before anything uses it";
  }

  QTemporaryDir folder;
};

TEST_F(SqliteLibraryTest, LoadedWhileAConnectionOrItsStatementIsOpenAndLetGoAfter) {
  SqliteConnection connection;
  ASSERT_EQ(connection.open(folder.filePath(QStringLiteral("a.sqlite3")),
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE),
            SQLITE_OK);
  EXPECT_TRUE(SqliteIsMapped());
  ASSERT_EQ(connection.execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept')"),
            SQLITE_OK);
  SqliteStatement select;
  ASSERT_EQ(connection.prepare("SELECT v FROM t", select), SQLITE_OK);

  // A statement left over keeps SQLite until it is finalized too.
  connection.close();
  EXPECT_TRUE(SqliteIsMapped());
  ASSERT_EQ(select.step(), SQLITE_ROW);
  EXPECT_EQ(select.text(0), QStringLiteral("kept"));
  select.finalize();
  EXPECT_FALSE(SqliteIsMapped());

  // Loaded again, it is set up afresh and reads what was written.
  ASSERT_EQ(connection.open(folder.filePath(QStringLiteral("a.sqlite3")), SQLITE_OPEN_READONLY),
            SQLITE_OK);
  ASSERT_EQ(connection.prepare("SELECT count(*) FROM t", select), SQLITE_OK);
  ASSERT_EQ(select.step(), SQLITE_ROW);
  EXPECT_EQ(select.integer(0), 1);
  connection = SqliteConnection();
  select = SqliteStatement();
  EXPECT_FALSE(SqliteIsMapped());
}

TEST_F(SqliteLibraryTest, ALibraryThatCannotBeLoadedIsSaidSoAndNothingIsHeld) {
  std::string why;
  EXPECT_EQ(SqliteLibrary::Load(why, "libsqlite3-not-installed.so.0"), nullptr);
  EXPECT_NE(why.find("cannot load SQLite"), std::string::npos) << why;
  EXPECT_NE(why.find("libsqlite3-not-installed.so.0"), std::string::npos) << why;

  // A library without SQLite's functions is refused by the one it lacks.
  why.clear();
  EXPECT_EQ(SqliteLibrary::Load(why, "libm.so.6"), nullptr);
  EXPECT_EQ(why, "cannot use SQLite: libm.so.6 has no sqlite3_config");
  EXPECT_FALSE(SqliteIsMapped());
}

TEST_F(SqliteLibraryTest, TheSettingsStoreLetsSqliteGoOnceControlIsBackInTheEventLoop) {
  SqliteSettingsStore store(folder.filePath(QStringLiteral("sonavel/settings.sqlite3")));
  store.write(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE"),
              QStringLiteral("Blue"));
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE")),
            QStringLiteral("Blue"));
  // Within one handler the connection stays open from one read to the next.
  EXPECT_TRUE(SqliteIsMapped());
  QCoreApplication::processEvents();
  EXPECT_FALSE(SqliteIsMapped());

  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE")),
            QStringLiteral("Blue"));
  store.write(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE"),
              QStringLiteral("Green"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(SqliteIsMapped());
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE")),
            QStringLiteral("Green"));
}

TEST_F(SqliteLibraryTest, TheSettingsStoreReadsAnUnchangedFileAgainWithoutSqlite) {
  SqliteSettingsStore store(folder.filePath(QStringLiteral("sonavel/settings.sqlite3")));
  store.write(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE"),
              QStringLiteral("Blue"));
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE")),
            QStringLiteral("Blue"));
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral(" 1")),
            std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_FALSE(SqliteIsMapped());

  // As a playing disc's names are read again for the panel and the mixer.
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("TITLE")),
            QStringLiteral("Blue"));
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral(" 1")),
            std::nullopt);
  EXPECT_FALSE(SqliteIsMapped());
  // A value not read yet comes from the file.
  EXPECT_EQ(store.read(QStringLiteral("app"), QStringLiteral(" 1"), QStringLiteral("ARTIST")),
            std::nullopt);
  EXPECT_TRUE(SqliteIsMapped());
}

TEST_F(SqliteLibraryTest, TheRegistryHoldsSqliteOnlyWithinACall) {
  SqliteRegistryStore store(folder.path());
  RegistryKey key = 0;
  uint32_t disposition = 0;
  ASSERT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Sonavel", 0,
                                  KEY_SET_VALUE | KEY_QUERY_VALUE, key, disposition),
            ERROR_SUCCESS);
  EXPECT_FALSE(SqliteIsMapped());
  const char data[] = "player";
  ASSERT_EQ(store.RegSetValueExA(key, "Handler", REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_FALSE(SqliteIsMapped());

  char name[256] = {};
  uint32_t nameSize = sizeof name;
  uint32_t type = 0;
  char value[256] = {};
  uint32_t valueSize = sizeof value;
  ASSERT_EQ(store.RegEnumValueA(key, 0, name, nameSize, type, value, valueSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Handler");
  EXPECT_STREQ(value, "player");
  EXPECT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_FALSE(SqliteIsMapped());
}

}  // namespace
