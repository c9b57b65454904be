// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/sqlite_database.h"

#include <QFile>

int SqliteOpen(const QString& path, int flags, SqliteConnection& connection) {
  // The program runs few statements, on one connection or two. What SQLite
  // sets aside per connection to make many statements fast, a lookaside pool
  // and a first block of page cache (some 200 KB, all of it written at once),
  // would only raise the program's peak memory. The setting fails harmlessly once SQLite
  // has been initialised by an earlier open.
  static const int noFirstPageCacheBlock = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  static_cast<void>(noFirstPageCacheBlock);
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
  if (raw != nullptr) {
    sqlite3_db_config(raw, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
  }
  connection.reset(raw);
  return status;
}

int SqlitePrepare(sqlite3* connection, const char* sql, SqliteStatement& statement,
                  unsigned flags) {
  sqlite3_stmt* raw = nullptr;
  const int status = sqlite3_prepare_v3(connection, sql, -1, flags, &raw, nullptr);
  statement.reset(raw);
  return status;
}

int SqliteExecute(sqlite3* connection, const char* sql) {
  return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
}

int SqliteBindText(sqlite3_stmt* statement, int index, const QByteArray& utf8) {
  return sqlite3_bind_text64(statement, index, utf8.constData(),
                             static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                             SQLITE_UTF8);
}

SqliteWriteTransaction::SqliteWriteTransaction(sqlite3* connection)
    : connection_(connection), begun_(SqliteExecute(connection, "BEGIN IMMEDIATE")) {}

SqliteWriteTransaction::~SqliteWriteTransaction() {
  // A failed COMMIT can leave the transaction open; nothing of it is kept.
  if (begun_ == SQLITE_OK && sqlite3_get_autocommit(connection_) == 0) {
    SqliteExecute(connection_, "ROLLBACK");
  }
}

int SqliteWriteTransaction::commit() {
  return SqliteExecute(connection_, "COMMIT");
}
