// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

// libsqlite3, loaded while something holds it. The program uses SQLite for a
// moment at start (the AutoPlay registration, the disc's names) and at a
// Save, and plays for hours in between; SQLite's code, some 1.2 MB of it
// resident once used, goes with the last hold instead of staying mapped all
// that time. The dynamic loader counts the holds: the library is unloaded when
// the last one goes and nothing else in the process links it.
class SqliteLibrary {
 public:
  static constexpr const char* kSoname = "libsqlite3.so.0";

  // A hold on the library `soname`, loading it if nothing holds it yet. Null
  // when it cannot be loaded or lacks a function this program calls; `why`
  // then says so.
  static std::shared_ptr<const SqliteLibrary> Load(std::string& why, const char* soname = kSoname);

  ~SqliteLibrary();
  SqliteLibrary(const SqliteLibrary&) = delete;
  SqliteLibrary& operator=(const SqliteLibrary&) = delete;

  // The functions this program calls, by their names in sqlite3.h less the
  // sqlite3_ prefix.
  decltype(&sqlite3_config) config = nullptr;
  decltype(&sqlite3_open_v2) open_v2 = nullptr;
  decltype(&sqlite3_close_v2) close_v2 = nullptr;
  decltype(&sqlite3_db_config) db_config = nullptr;
  decltype(&sqlite3_db_readonly) db_readonly = nullptr;
  decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
  decltype(&sqlite3_extended_result_codes) extended_result_codes = nullptr;
  decltype(&sqlite3_errmsg) errmsg = nullptr;
  decltype(&sqlite3_errstr) errstr = nullptr;
  decltype(&sqlite3_extended_errcode) extended_errcode = nullptr;
  decltype(&sqlite3_exec) exec = nullptr;
  decltype(&sqlite3_get_autocommit) get_autocommit = nullptr;
  decltype(&sqlite3_last_insert_rowid) last_insert_rowid = nullptr;
  decltype(&sqlite3_prepare_v3) prepare_v3 = nullptr;
  decltype(&sqlite3_finalize) finalize = nullptr;
  decltype(&sqlite3_reset) reset = nullptr;
  decltype(&sqlite3_clear_bindings) clear_bindings = nullptr;
  decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
  decltype(&sqlite3_bind_text64) bind_text64 = nullptr;
  decltype(&sqlite3_bind_blob) bind_blob = nullptr;
  decltype(&sqlite3_step) step = nullptr;
  decltype(&sqlite3_column_int64) column_int64 = nullptr;
  decltype(&sqlite3_column_text) column_text = nullptr;
  decltype(&sqlite3_column_blob) column_blob = nullptr;
  decltype(&sqlite3_column_bytes) column_bytes = nullptr;

 private:
  explicit SqliteLibrary(void* handle) : handle_(handle) {}

  void* handle_;
};
