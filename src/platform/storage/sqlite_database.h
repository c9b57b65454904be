// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/storage/sqlite_library.h"

// What both SQLite stores share: owning handles, the calls they make through
// them, and the retry of an answer that another connection's lock gave.
// The calls give SQLite's result codes; each store reports them in its own way.
// Each connection and statement holds the library (sqlite_library.h), so that
// SQLite stays loaded exactly as long as one of them is open.

class SqliteStatement;

// The handles' deleters, with the loaded library's function.
struct SqliteConnectionCloser {
  decltype(&sqlite3_close_v2) close = nullptr;
  void operator()(sqlite3* connection) const noexcept { close(connection); }
};
struct SqliteStatementFinalizer {
  decltype(&sqlite3_finalize) finalize = nullptr;
  void operator()(sqlite3_stmt* statement) const noexcept { finalize(statement); }
};

// A connection to one database file, or none.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection() = default;
  SqliteConnection(SqliteConnection&& other) noexcept = default;
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens the file at `path` with sqlite3_open_v2's `flags`, loading SQLite
  // first. On failure the connection may still be open, to say why.
  int open(const QString& path, int flags);
  // Closes the connection; SQLite goes with the last connection or statement.
  void close();

  explicit operator bool() const { return handle_ != nullptr; }

  // Why the call that gave `status` failed, in SQLite's words, or why SQLite
  // could not be loaded.
  std::string errorMessage(int status) const;
  int extendedErrorCode() const;
  void setBusyTimeout(std::chrono::milliseconds wait) const;
  void useExtendedResultCodes() const;
  bool isReadOnly() const;
  bool inTransaction() const;
  int64_t lastInsertRowId() const;

  // Runs statements that give no rows.
  int execute(const char* sql) const;
  // Prepares `sql`; `flags` as sqlite3_prepare_v3 takes them.
  int prepare(const char* sql, SqliteStatement& statement, unsigned flags = 0) const;

 private:
  // Declared first, so that the library outlives the handle.
  std::shared_ptr<const SqliteLibrary> library_;
  std::unique_ptr<sqlite3, SqliteConnectionCloser> handle_;
  std::string loadFailure_;
};

// A prepared statement, or none.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement() = default;
  SqliteStatement(SqliteStatement&& other) noexcept = default;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Finalizes the statement.
  void finalize();

  explicit operator bool() const { return handle_ != nullptr; }

  int bindInt64(int index, int64_t number) const;
  // Binds UTF-8 text; SQLite keeps its own copy.
  int bindText(int index, const QByteArray& utf8) const;
  int bindBlob(int index, const QByteArray& bytes) const;
  // SQLITE_ROW, SQLITE_DONE or the failure.
  int step() const;
  int64_t integer(int column) const;
  QByteArray bytes(int column) const;
  QString text(int column) const;
  void resetAndClearBindings() const;

 private:
  friend class SqliteConnection;

  // Declared first, so that the library outlives the handle.
  std::shared_ptr<const SqliteLibrary> library_;
  std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer> handle_;
};

// One use of a prepared statement: when the use ends, the statement is reset
// and its parameters cleared, so it holds no lock and points at no caller text.
class SqliteStatementUse {
 public:
  explicit SqliteStatementUse(const SqliteStatement& statement) : statement_(statement) {}
  ~SqliteStatementUse() { statement_.resetAndClearBindings(); }
  SqliteStatementUse(const SqliteStatementUse&) = delete;
  SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

  const SqliteStatement& operator*() const { return statement_; }
  const SqliteStatement* operator->() const { return &statement_; }

 private:
  const SqliteStatement& statement_;
};

// BEGIN IMMEDIATE on creation, so that two connections about to write queue
// for the write lock instead of one failing when its read turns into a write.
// Rolled back on destruction while it is still open.
class SqliteWriteTransaction {
 public:
  explicit SqliteWriteTransaction(const SqliteConnection& connection);
  ~SqliteWriteTransaction();
  SqliteWriteTransaction(const SqliteWriteTransaction&) = delete;
  SqliteWriteTransaction& operator=(const SqliteWriteTransaction&) = delete;

  // The result of BEGIN IMMEDIATE.
  int begun() const { return begun_; }
  int commit();

 private:
  const SqliteConnection& connection_;
  int begun_;
};

// SQLite's busy handler does the waiting for another connection's lock, but it
// answers busy at once where waiting could deadlock or while another
// connection recovers the file. Such an answer is worth another try: `attempt`
// is called again, 5 ms apart, while `isBusy` says its result is such an
// answer and `deadline` has not passed. Gives the last result.
template <typename Attempt, typename IsBusy>
auto SqliteRetryWhileBusy(std::chrono::steady_clock::time_point deadline, Attempt attempt,
                          IsBusy isBusy) {
  for (;;) {
    auto result = attempt();
    if (!isBusy(result) || std::chrono::steady_clock::now() >= deadline) {
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
