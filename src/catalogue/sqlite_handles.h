#pragma once

#include <sqlite3.h>

#include <memory>

// Owning handles for SQLite's connection and statement objects.

struct SqliteConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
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
