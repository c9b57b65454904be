// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

// What both SQLite stores share: owning handles, the calls they make through
// them, and the retry of an answer that another connection's lock gave.
// The calls give SQLite's result codes; each store reports them in its own way.

struct SqliteConnectionCloser {
  void operator()(sqlite3* connection) const noexcept { sqlite3_close_v2(connection); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// One use of a prepared statement: when the use ends, the statement is reset
// and its parameters cleared, so it holds no lock and points at no caller text.
class SqliteStatementUse {
 public:
  explicit SqliteStatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~SqliteStatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  SqliteStatementUse(const SqliteStatementUse&) = delete;
  SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

// Opens the file at `path` with sqlite3_open_v2's `flags`. On failure the
// connection may still be set, to say why (sqlite3_errmsg).
int SqliteOpen(const QString& path, int flags, SqliteConnection& connection);

// Prepares `sql`; `flags` as sqlite3_prepare_v3 takes them.
int SqlitePrepare(sqlite3* connection, const char* sql, SqliteStatement& statement,
                  unsigned flags = 0);

// Runs statements that give no rows.
int SqliteExecute(sqlite3* connection, const char* sql);

// Binds UTF-8 text to parameter `index`; SQLite keeps its own copy.
int SqliteBindText(sqlite3_stmt* statement, int index, const QByteArray& utf8);

// BEGIN IMMEDIATE on creation, so that two connections about to write queue
// for the write lock instead of one failing when its read turns into a write.
// Rolled back on destruction while it is still open.
class SqliteWriteTransaction {
 public:
  explicit SqliteWriteTransaction(sqlite3* connection);
  ~SqliteWriteTransaction();
  SqliteWriteTransaction(const SqliteWriteTransaction&) = delete;
  SqliteWriteTransaction& operator=(const SqliteWriteTransaction&) = delete;

  // The result of BEGIN IMMEDIATE.
  int begun() const { return begun_; }
  int commit();

 private:
  sqlite3* connection_;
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
    sqlite3_sleep(5);
  }
}
