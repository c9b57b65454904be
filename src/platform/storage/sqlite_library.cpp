// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/sqlite_library.h"

#include <dlfcn.h>

namespace {

// Sets `function` to the library's `name`; false when it has none.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

std::shared_ptr<const SqliteLibrary> SqliteLibrary::Load(std::string& why, const char* soname) {
  // RTLD_LOCAL: its symbols stay out of the lookups of every other library.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    why = std::string("cannot load SQLite: ") + (error != nullptr ? error : soname);
    return nullptr;
  }
  std::shared_ptr<SqliteLibrary> library(new SqliteLibrary(handle));
  const char* missing = nullptr;
  const auto need = [&](const char* name, auto& function) {
    if (missing == nullptr && !Resolve(handle, name, function)) {
      missing = name;
    }
  };
  need("sqlite3_config", library->config);
  need("sqlite3_open_v2", library->open_v2);
  need("sqlite3_close_v2", library->close_v2);
  need("sqlite3_db_config", library->db_config);
  need("sqlite3_db_readonly", library->db_readonly);
  need("sqlite3_busy_timeout", library->busy_timeout);
  need("sqlite3_extended_result_codes", library->extended_result_codes);
  need("sqlite3_errmsg", library->errmsg);
  need("sqlite3_errstr", library->errstr);
  need("sqlite3_extended_errcode", library->extended_errcode);
  need("sqlite3_exec", library->exec);
  need("sqlite3_get_autocommit", library->get_autocommit);
  need("sqlite3_last_insert_rowid", library->last_insert_rowid);
  need("sqlite3_prepare_v3", library->prepare_v3);
  need("sqlite3_finalize", library->finalize);
  need("sqlite3_reset", library->reset);
  need("sqlite3_clear_bindings", library->clear_bindings);
  need("sqlite3_bind_int64", library->bind_int64);
  need("sqlite3_bind_text64", library->bind_text64);
  need("sqlite3_bind_blob", library->bind_blob);
  need("sqlite3_step", library->step);
  need("sqlite3_column_int64", library->column_int64);
  need("sqlite3_column_text", library->column_text);
  need("sqlite3_column_blob", library->column_blob);
  need("sqlite3_column_bytes", library->column_bytes);
  if (missing != nullptr) {
    why = std::string("cannot use SQLite: ") + soname + " has no " + missing;
    return nullptr;
  }
  // The program runs few statements, on one connection or two. What SQLite
  // sets aside to make many statements fast, a first block of page cache
  // (some 200 KB, all of it written at once), would only raise the program's
  // peak memory. A fresh load is not yet initialised and takes the setting;
  // one that something else holds already refuses it harmlessly.
  library->config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  return library;
}

SqliteLibrary::~SqliteLibrary() {
  ::dlclose(handle_);
}
