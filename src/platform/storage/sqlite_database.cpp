// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/sqlite_database.h"

#include <QFile>
#include <utility>

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  // This handle is closed while its own hold on the library is still there.
  handle_.reset();
  library_ = std::move(other.library_);
  handle_ = std::move(other.handle_);
  loadFailure_ = std::move(other.loadFailure_);
  return *this;
}

int SqliteConnection::open(const QString& path, int flags) {
  close();
  std::shared_ptr<const SqliteLibrary> library = SqliteLibrary::Load(loadFailure_);
  if (!library) {
    return SQLITE_ERROR;
  }
  loadFailure_.clear();
  sqlite3* raw = nullptr;
  const int status = library->open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
  if (raw != nullptr) {
    // The program runs few statements on each connection: a lookaside pool
    // would only raise its peak memory.
    library->db_config(raw, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
  }
  library_ = std::move(library);
  handle_ = std::unique_ptr<sqlite3, SqliteConnectionCloser>(
      raw, SqliteConnectionCloser{library_->close_v2});
  return status;
}

void SqliteConnection::close() {
  handle_.reset();
  library_.reset();
}

std::string SqliteConnection::errorMessage(int status) const {
  if (!library_) {
    return loadFailure_.empty() ? std::string("no database is open") : loadFailure_;
  }
  return handle_ ? library_->errmsg(handle_.get()) : library_->errstr(status);
}

int SqliteConnection::extendedErrorCode() const {
  return handle_ ? library_->extended_errcode(handle_.get()) : SQLITE_ERROR;
}

void SqliteConnection::setBusyTimeout(std::chrono::milliseconds wait) const {
  library_->busy_timeout(handle_.get(), static_cast<int>(wait.count()));
}

void SqliteConnection::useExtendedResultCodes() const {
  library_->extended_result_codes(handle_.get(), 1);
}

bool SqliteConnection::isReadOnly() const {
  return library_->db_readonly(handle_.get(), "main") != 0;
}

bool SqliteConnection::inTransaction() const {
  return library_->get_autocommit(handle_.get()) == 0;
}

int64_t SqliteConnection::lastInsertRowId() const {
  return library_->last_insert_rowid(handle_.get());
}

int SqliteConnection::execute(const char* sql) const {
  return library_->exec(handle_.get(), sql, nullptr, nullptr, nullptr);
}

int SqliteConnection::prepare(const char* sql, SqliteStatement& statement, unsigned flags) const {
  statement.finalize();
  sqlite3_stmt* raw = nullptr;
  const int status = library_->prepare_v3(handle_.get(), sql, -1, flags, &raw, nullptr);
  if (raw != nullptr) {
    statement.library_ = library_;
    statement.handle_ = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>(
        raw, SqliteStatementFinalizer{library_->finalize});
  }
  return status;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // This statement is finalized while its own hold on the library is still there.
  handle_.reset();
  library_ = std::move(other.library_);
  handle_ = std::move(other.handle_);
  return *this;
}

void SqliteStatement::finalize() {
  handle_.reset();
  library_.reset();
}

int SqliteStatement::bindInt64(int index, int64_t number) const {
  return library_->bind_int64(handle_.get(), index, number);
}

int SqliteStatement::bindText(int index, const QByteArray& utf8) const {
  return library_->bind_text64(handle_.get(), index, utf8.constData(),
                               static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

int SqliteStatement::bindBlob(int index, const QByteArray& bytes) const {
  return library_->bind_blob(handle_.get(), index, bytes.constData(),
                             static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

int SqliteStatement::step() const {
  return handle_ ? library_->step(handle_.get()) : SQLITE_MISUSE;
}

int64_t SqliteStatement::integer(int column) const {
  return library_->column_int64(handle_.get(), column);
}

QByteArray SqliteStatement::bytes(int column) const {
  // The value first, then its length in bytes, as SQLite asks.
  const void* data = library_->column_blob(handle_.get(), column);
  return QByteArray(static_cast<const char*>(data), library_->column_bytes(handle_.get(), column));
}

QString SqliteStatement::text(int column) const {
  const auto* utf8 = reinterpret_cast<const char*>(library_->column_text(handle_.get(), column));
  return QString::fromUtf8(utf8, library_->column_bytes(handle_.get(), column));
}

void SqliteStatement::resetAndClearBindings() const {
  if (!handle_) {
    return;
  }
  library_->reset(handle_.get());
  library_->clear_bindings(handle_.get());
}

SqliteWriteTransaction::SqliteWriteTransaction(const SqliteConnection& connection)
    : connection_(connection), begun_(connection.execute("BEGIN IMMEDIATE")) {}

SqliteWriteTransaction::~SqliteWriteTransaction() {
  // A failed COMMIT can leave the transaction open; nothing of it is kept.
  if (begun_ == SQLITE_OK && connection_.inTransaction()) {
    connection_.execute("ROLLBACK");
  }
}

int SqliteWriteTransaction::commit() {
  return connection_.execute("COMMIT");
}
