// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/sqlite_registry_store.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

#include "common/regular_file.h"
#include "platform/storage/sqlite_database.h"

namespace {

constexpr uint32_t kAllAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK;

// Two copies of the program starting at once wait for each other this long.
constexpr std::chrono::milliseconds kBusyTimeout{2000};

constexpr std::array<std::pair<RegistryKey, const char*>, 5> kRoots{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
}};

// Key 0 is the root itself and has no row. `folded` is the name in a form that
// compares without letter case; the name keeps the spelling it was created with.
// The rollback journal (not WAL) lets a reader that may not write the folder
// still read the file.
constexpr const char* kSchema = R"sql(
  CREATE TABLE IF NOT EXISTS registry_key (
    id INTEGER PRIMARY KEY,
    parent_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    UNIQUE (parent_id, folded));
  CREATE TABLE IF NOT EXISTS registry_value (
    id INTEGER PRIMARY KEY,
    key_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (key_id, folded));
)sql";

const char* rootName(RegistryKey handle) {
  for (const auto& [root, name] : kRoots) {
    if (root == handle) {
      return name;
    }
  }
  return nullptr;
}

RegistryStatus statusOf(int sqliteResult) {
  switch (sqliteResult & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return ERROR_BADDB;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// One prepared statement whose parameters are bound in order.
class Query {
 public:
  Query(const SqliteConnection& db, const char* sql) : failure_(db.prepare(sql, statement_)) {}

  Query& bind(int64_t number) {
    if (failure_ == SQLITE_OK) {
      failure_ = statement_.bindInt64(++parameter_, number);
    }
    return *this;
  }
  Query& bindText(const QByteArray& text) {
    if (failure_ == SQLITE_OK) {
      failure_ = statement_.bindText(++parameter_, text);
    }
    return *this;
  }
  Query& bindBlob(const QByteArray& bytes) {
    if (failure_ == SQLITE_OK) {
      failure_ = statement_.bindBlob(++parameter_, bytes);
    }
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or the failure that stopped the statement.
  int step() { return failure_ != SQLITE_OK ? failure_ : statement_.step(); }

  int64_t integer(int column) const { return statement_.integer(column); }
  QByteArray bytes(int column) const { return statement_.bytes(column); }

 private:
  SqliteStatement statement_;
  int failure_;
  int parameter_ = 0;
};

// An open file, or its failure. No connection with ERROR_SUCCESS means that
// the root holds nothing yet.
struct Opened {
  SqliteConnection db;
  RegistryStatus status = ERROR_SUCCESS;
};

// The folder may be shared by a group: SQLite would wait for ever to open a
// FIFO that a member put there, and write through a link. The file and its
// journal are taken only as regular files.
bool holdsOnlyFiles(const QString& file) {
  for (const QString& each : {file, file + QStringLiteral("-journal")}) {
    if (regular_file::Inspect(each, regular_file::Links::kRefuse).found ==
        regular_file::Check::Found::kRefused) {
      return false;
    }
  }
  return true;
}

Opened openForReading(const QString& file) {
  if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) {
    return {};
  }
  if (!holdsOnlyFiles(file)) {
    return {SqliteConnection(), ERROR_ACCESS_DENIED};
  }
  SqliteConnection db;
  const int opened = db.open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
  if (opened != SQLITE_OK) {
    return {SqliteConnection(), statusOf(opened)};
  }
  db.setBusyTimeout(kBusyTimeout);
  // The first statement is also what finds a file that is not a database.
  Query tables(db,
               "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
               "AND name IN ('registry_key', 'registry_value')");
  const int stepped = tables.step();
  if (stepped != SQLITE_ROW) {
    return {SqliteConnection(), statusOf(stepped)};
  }
  if (tables.integer(0) != 2) {
    return {};
  }
  return {std::move(db), ERROR_SUCCESS};
}

// Creates the tables, both or neither, holding the write lock from the start
// so that two copies creating a new file queue for it, until the busy timeout
// has passed.
int createSchema(const SqliteConnection& db) {
  return SqliteRetryWhileBusy(
      std::chrono::steady_clock::now() + kBusyTimeout,
      [&db] {
        SqliteWriteTransaction transaction(db);
        int result = transaction.begun();
        if (result == SQLITE_OK) {
          result = db.execute(kSchema);
        }
        if (result == SQLITE_OK) {
          result = transaction.commit();
        }
        return result;
      },
      [](int result) { return (result & 0xff) == SQLITE_BUSY; });
}

Opened openForWriting(const QString& directory, const QString& file) {
  if (!QDir().mkpath(directory)) {
    return {SqliteConnection(), ERROR_ACCESS_DENIED};
  }
  if (!holdsOnlyFiles(file)) {
    return {SqliteConnection(), ERROR_ACCESS_DENIED};
  }
  SqliteConnection db;
  const int opened =
      db.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
  if (opened != SQLITE_OK) {
    return {SqliteConnection(), statusOf(opened)};
  }
  // SQLite quietly opens a write-protected file for reading only.
  if (db.isReadOnly()) {
    return {SqliteConnection(), ERROR_ACCESS_DENIED};
  }
  db.setBusyTimeout(kBusyTimeout);
  const int schema = createSchema(db);
  if (schema != SQLITE_OK) {
    return {SqliteConnection(), statusOf(schema)};
  }
  return {std::move(db), ERROR_SUCCESS};
}

QByteArray folded(const QByteArray& name) {
  return QString::fromLocal8Bit(name).toCaseFolded().toUtf8();
}

// The key names along a backslash-separated path; none for a path with an
// empty part. An empty path names the key it starts from.
std::optional<QList<QByteArray>> splitPath(const QByteArray& path) {
  if (path.isEmpty()) {
    return QList<QByteArray>{};
  }
  QList<QByteArray> names = path.split('\\');
  for (const QByteArray& name : names) {
    if (name.isEmpty()) {
      return std::nullopt;
    }
  }
  return names;
}

// The row of the key `name` below `parent`: SQLITE_ROW with `id` set, SQLITE_DONE
// when there is none, or the failure.
int findChild(const SqliteConnection& db, int64_t parent, const QByteArray& name, int64_t& id) {
  Query child(db, "SELECT id FROM registry_key WHERE parent_id = ?1 AND folded = ?2");
  const int stepped = child.bind(parent).bindText(folded(name)).step();
  if (stepped == SQLITE_ROW) {
    id = child.integer(0);
  }
  return stepped;
}

// The enumeration calls' shared part: runs `sql` (?1 the key's id, ?2 the
// index) on the store in `file` and hands its row, if there is one, to `take`.
RegistryStatus enumerate(const QString& file, int64_t keyId, uint32_t index, const char* sql,
                         const std::function<RegistryStatus(Query&)>& take) {
  const Opened opened = openForReading(file);
  if (opened.status != ERROR_SUCCESS) {
    return opened.status;
  }
  if (!opened.db) {
    return ERROR_NO_MORE_ITEMS;
  }
  Query row(opened.db, sql);
  const int stepped = row.bind(keyId).bind(index).step();
  if (stepped == SQLITE_DONE) {
    return ERROR_NO_MORE_ITEMS;
  }
  if (stepped != SQLITE_ROW) {
    return statusOf(stepped);
  }
  return take(row);
}

RegistryStatus findKey(const SqliteConnection& db, int64_t from, const QList<QByteArray>& names,
                       int64_t& id) {
  id = from;
  for (const QByteArray& name : names) {
    const int found = findChild(db, id, name, id);
    if (found == SQLITE_DONE) {
      return ERROR_FILE_NOT_FOUND;
    }
    if (found != SQLITE_ROW) {
      return statusOf(found);
    }
  }
  return ERROR_SUCCESS;
}

RegistryStatus createKey(const SqliteConnection& db, int64_t from, const QList<QByteArray>& names,
                         int64_t& id, bool& created) {
  id = from;
  created = false;
  for (const QByteArray& name : names) {
    const int found = findChild(db, id, name, id);
    if (found == SQLITE_DONE) {
      Query insert(db, "INSERT INTO registry_key (parent_id, name, folded) VALUES (?1, ?2, ?3)");
      const int inserted = insert.bind(id).bindText(name).bindText(folded(name)).step();
      if (inserted != SQLITE_DONE) {
        return statusOf(inserted);
      }
      id = db.lastInsertRowId();
      created = true;
    } else if (found != SQLITE_ROW) {
      return statusOf(found);
    }
  }
  return ERROR_SUCCESS;
}

// An open handle's key may have gone with a file replaced since it was opened.
RegistryStatus keyStillThere(const SqliteConnection& db, int64_t id) {
  if (id == 0) {
    return ERROR_SUCCESS;
  }
  Query key(db, "SELECT 1 FROM registry_key WHERE id = ?1");
  const int stepped = key.bind(id).step();
  if (stepped == SQLITE_DONE) {
    return ERROR_KEY_DELETED;
  }
  return statusOf(stepped);
}

}  // namespace

SqliteRegistryStore::SqliteRegistryStore(QString directory) : directory_(std::move(directory)) {}

QString SqliteRegistryStore::directoryFromEnvironment() {
  const QString configured = qEnvironmentVariable("SONAVEL_REGISTRY_DIR");
  return configured.isEmpty() ? QStringLiteral("/var/lib/sonavel/registry") : configured;
}

std::optional<SqliteRegistryStore::OpenKey> SqliteRegistryStore::resolve(RegistryKey handle) const {
  if (rootName(handle) != nullptr) {
    return OpenKey{handle, 0, kAllAccess};
  }
  const auto found = openKeys_.find(handle);
  if (found == openKeys_.end()) {
    return std::nullopt;
  }
  return found->second;
}

QString SqliteRegistryStore::fileOf(RegistryKey root) const {
  return QDir(directory_).filePath(QLatin1String(rootName(root)) + QLatin1String(".sqlite3"));
}

RegistryKey SqliteRegistryStore::remember(const OpenKey& openKey) {
  RegistryKey handle = 0;
  do {
    handle = nextHandle_++;
  } while (handle == 0 || rootName(handle) != nullptr || openKeys_.contains(handle));
  openKeys_.emplace(handle, openKey);
  return handle;
}

RegistryStatus SqliteRegistryStore::RegOpenKeyExA(RegistryKey parent, const QByteArray& subKey,
                                                  uint32_t options, uint32_t access,
                                                  RegistryKey& key) {
  key = 0;
  const auto from = resolve(parent);
  if (!from) {
    return ERROR_INVALID_HANDLE;
  }
  if (options != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto names = splitPath(subKey);
  if (!names) {
    return ERROR_BAD_PATHNAME;
  }
  int64_t id = from->id;
  if (!names->isEmpty()) {
    const Opened file = openForReading(fileOf(from->root));
    if (file.status != ERROR_SUCCESS) {
      return file.status;
    }
    if (!file.db) {
      return ERROR_FILE_NOT_FOUND;
    }
    const RegistryStatus found = findKey(file.db, from->id, *names, id);
    if (found != ERROR_SUCCESS) {
      return found;
    }
  }
  key = remember({from->root, id, access});
  return ERROR_SUCCESS;
}

RegistryStatus SqliteRegistryStore::RegEnumValueA(RegistryKey key, uint32_t index, char* name,
                                                  uint32_t& nameSize, uint32_t& type, char* data,
                                                  uint32_t& dataSize) {
  const auto open = resolve(key);
  if (!open) {
    return ERROR_INVALID_HANDLE;
  }
  if ((open->access & KEY_QUERY_VALUE) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (name == nullptr || data == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return enumerate(
      fileOf(open->root), open->id, index,
      "SELECT name, type, data FROM registry_value WHERE key_id = ?1 "
      "ORDER BY id LIMIT 1 OFFSET ?2",
      [&](Query& value) {
        const QByteArray storedName = value.bytes(0);
        const QByteArray storedData = value.bytes(2);
        if (storedData.size() > static_cast<qsizetype>(dataSize)) {
          dataSize = static_cast<uint32_t>(storedData.size());
          return ERROR_MORE_DATA;
        }
        if (storedName.size() >= static_cast<qsizetype>(nameSize)) {
          return ERROR_MORE_DATA;
        }
        std::memcpy(name, storedName.constData(), static_cast<size_t>(storedName.size()));
        name[storedName.size()] = '\0';
        nameSize = static_cast<uint32_t>(storedName.size());
        type = static_cast<uint32_t>(value.integer(1));
        std::memcpy(data, storedData.constData(), static_cast<size_t>(storedData.size()));
        dataSize = static_cast<uint32_t>(storedData.size());
        return ERROR_SUCCESS;
      });
}

RegistryStatus SqliteRegistryStore::RegEnumKeyA(RegistryKey key, uint32_t index, char* name,
                                                uint32_t nameSize) {
  const auto open = resolve(key);
  if (!open) {
    return ERROR_INVALID_HANDLE;
  }
  if ((open->access & KEY_ENUMERATE_SUB_KEYS) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (name == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return enumerate(fileOf(open->root), open->id, index,
                   "SELECT name FROM registry_key WHERE parent_id = ?1 "
                   "ORDER BY folded, id LIMIT 1 OFFSET ?2",
                   [&](Query& child) {
                     const QByteArray storedName = child.bytes(0);
                     if (storedName.size() >= static_cast<qsizetype>(nameSize)) {
                       return ERROR_MORE_DATA;
                     }
                     std::memcpy(name, storedName.constData(),
                                 static_cast<size_t>(storedName.size()));
                     name[storedName.size()] = '\0';
                     return ERROR_SUCCESS;
                   });
}

RegistryStatus SqliteRegistryStore::RegCreateKeyExA(RegistryKey parent, const QByteArray& subKey,
                                                    uint32_t options, uint32_t access,
                                                    RegistryKey& key, uint32_t& disposition) {
  key = 0;
  const auto from = resolve(parent);
  if (!from) {
    return ERROR_INVALID_HANDLE;
  }
  if (options != REG_OPTION_NON_VOLATILE) {
    return ERROR_INVALID_PARAMETER;
  }
  if ((from->access & KEY_CREATE_SUB_KEY) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  const auto names = splitPath(subKey);
  if (!names) {
    return ERROR_BAD_PATHNAME;
  }
  const Opened file = openForWriting(directory_, fileOf(from->root));
  if (file.status != ERROR_SUCCESS) {
    return file.status;
  }
  SqliteWriteTransaction transaction(file.db);
  if (transaction.begun() != SQLITE_OK) {
    return statusOf(transaction.begun());
  }
  RegistryStatus status = keyStillThere(file.db, from->id);
  int64_t id = 0;
  bool created = false;
  if (status == ERROR_SUCCESS) {
    status = createKey(file.db, from->id, *names, id, created);
  }
  if (status == ERROR_SUCCESS) {
    status = statusOf(transaction.commit());
  }
  if (status != ERROR_SUCCESS) {
    return status;
  }
  disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  key = remember({from->root, id, access});
  return ERROR_SUCCESS;
}

RegistryStatus SqliteRegistryStore::RegSetValueExA(RegistryKey key, const QByteArray& name,
                                                   uint32_t type, const char* data, uint32_t size) {
  const auto open = resolve(key);
  if (!open) {
    return ERROR_INVALID_HANDLE;
  }
  if ((open->access & KEY_SET_VALUE) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (data == nullptr && size != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  const Opened file = openForWriting(directory_, fileOf(open->root));
  if (file.status != ERROR_SUCCESS) {
    return file.status;
  }
  SqliteWriteTransaction transaction(file.db);
  if (transaction.begun() != SQLITE_OK) {
    return statusOf(transaction.begun());
  }
  RegistryStatus status = keyStillThere(file.db, open->id);
  if (status == ERROR_SUCCESS) {
    // A name that differs only in letter case is the same value: it keeps its
    // spelling and its place in the order.
    Query upsert(file.db,
                 "INSERT INTO registry_value (key_id, name, folded, type, data) "
                 "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (key_id, folded) "
                 "DO UPDATE SET type = excluded.type, data = excluded.data");
    const int stepped = upsert.bind(open->id)
                            .bindText(name)
                            .bindText(folded(name))
                            .bind(type)
                            .bindBlob(QByteArray(data, static_cast<qsizetype>(size)))
                            .step();
    status = stepped == SQLITE_DONE ? ERROR_SUCCESS : statusOf(stepped);
  }
  if (status == ERROR_SUCCESS) {
    status = statusOf(transaction.commit());
  }
  return status;
}

RegistryStatus SqliteRegistryStore::RegCloseKey(RegistryKey key) {
  if (rootName(key) != nullptr) {
    return ERROR_SUCCESS;
  }
  return openKeys_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
