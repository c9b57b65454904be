#include "catalogue/sqlite_settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "catalogue/sqlite_handles.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Why the store could not be used, in words for the user.
class StoreFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string SystemReason(const std::string& what, const QString& path, int error) {
  return what + " " + path.toStdString() + ": " + std::strerror(error);
}

[[noreturn]] void ThrowSqliteFailure(sqlite3* connection) {
  throw StoreFailure(sqlite3_errmsg(connection));
}

// Creates every missing folder of `folder`, each with mode 0700.
void CreateFolders(const QString& folder) {
  QString path;
  for (const QString& part : QDir::cleanPath(folder).split(QLatin1Char('/'))) {
    path += part + QLatin1Char('/');
    if (part.isEmpty()) {
      continue;
    }
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      throw StoreFailure(SystemReason("cannot create the folder", path, error));
    }
  }
  if (!QFileInfo(folder).isDir()) {
    throw StoreFailure("cannot create the folder " + folder.toStdString() +
                       ": a file of that name is in the way");
  }
}

// Creates the file with mode 0600 unless it is there already; SQLite then
// gives its journal files the same mode.
void CreateFileIfMissing(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    const int error = errno;
    throw StoreFailure(SystemReason("cannot create the file", path, error));
  }
}

void Execute(sqlite3* connection, const char* sql) {
  if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
}

SqliteStatement Prepare(sqlite3* connection, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
  return SqliteStatement(statement);
}

// Binds UTF-8 text that the caller keeps alive until the statement's use ends.
// SQLite keeps its own copy of the text, so the UTF-8 form may go at once.
void BindText(sqlite3* connection, sqlite3_stmt* statement, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (sqlite3_bind_text64(statement, index, utf8.constData(),
                          static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
}

}  // namespace

struct SqliteSettingsStore::Connection {
  // Declared first, so that it is closed after the statements are finalized.
  SqliteConnection database;
  SqliteStatement select;
  SqliteStatement upsert;
};

SqliteSettingsStore::SqliteSettingsStore() : SqliteSettingsStore(DefaultPath()) {}

SqliteSettingsStore::SqliteSettingsStore(QString path) : path_(std::move(path)) {}

SqliteSettingsStore::~SqliteSettingsStore() = default;

QString SqliteSettingsStore::DefaultPath() {
  return PathFor(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

QString SqliteSettingsStore::PathFor(const QString& xdgConfigHome, const QString& home) {
  const QString configHome = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                                 ? xdgConfigHome
                                 : home + QStringLiteral("/.config");
  return configHome + QStringLiteral("/sonavel/settings.sqlite3");
}

SqliteSettingsStore::Connection& SqliteSettingsStore::connection() {
  if (connection_) {
    return *connection_;
  }
  CreateFolders(QFileInfo(path_).absolutePath());
  CreateFileIfMissing(path_);

  auto opened = std::make_unique<Connection>();
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(QFile::encodeName(path_).constData(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  opened->database.reset(raw);
  if (status != SQLITE_OK) {
    throw StoreFailure(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(status));
  }
  sqlite3* database = opened->database.get();
  sqlite3_extended_result_codes(database, 1);
  sqlite3_busy_timeout(database, kBusyTimeoutMs);
  Execute(database, "PRAGMA journal_mode = WAL");
  Execute(database, "PRAGMA synchronous = FULL");
  Execute(database,
          "CREATE TABLE IF NOT EXISTS setting ("
          " application TEXT NOT NULL COLLATE BINARY,"
          " section TEXT NOT NULL COLLATE BINARY,"
          " key TEXT NOT NULL COLLATE BINARY,"
          " value TEXT NOT NULL,"
          " PRIMARY KEY (application, section, key)) WITHOUT ROWID");
  opened->select = Prepare(
      database, "SELECT value FROM setting WHERE application = ?1 AND section = ?2 AND key = ?3");
  opened->upsert = Prepare(database,
                           "INSERT INTO setting (application, section, key, value)"
                           " VALUES (?1, ?2, ?3, ?4)"
                           " ON CONFLICT (application, section, key) DO UPDATE SET value = ?4");
  connection_ = std::move(opened);
  return *connection_;
}

std::optional<QString> SqliteSettingsStore::read(const QString& application, const QString& section,
                                                 const QString& key) {
  try {
    Connection& open = connection();
    sqlite3* database = open.database.get();
    const SqliteStatementUse use(open.select.get());
    BindText(database, use.get(), 1, application);
    BindText(database, use.get(), 2, section);
    BindText(database, use.get(), 3, key);
    switch (sqlite3_step(use.get())) {
      case SQLITE_ROW: {
        // The text first, then its length in bytes, as SQLite asks.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0));
        return QString::fromUtf8(text, sqlite3_column_bytes(use.get(), 0));
      }
      case SQLITE_DONE:
        return std::nullopt;
      default:
        ThrowSqliteFailure(database);
    }
  } catch (const StoreFailure& failure) {
    connection_.reset();
    reportReadFailureOnce(failure.what());
    return std::nullopt;
  }
}

void SqliteSettingsStore::write(const QString& application, const QString& section,
                                const QString& key, const QString& value) {
  try {
    Connection& open = connection();
    sqlite3* database = open.database.get();
    const SqliteStatementUse use(open.upsert.get());
    BindText(database, use.get(), 1, application);
    BindText(database, use.get(), 2, section);
    BindText(database, use.get(), 3, key);
    BindText(database, use.get(), 4, value);
    if (sqlite3_step(use.get()) != SQLITE_DONE) {
      ThrowSqliteFailure(database);
    }
  } catch (const StoreFailure& failure) {
    connection_.reset();
    throw SettingsWriteError("The settings could not be saved in " + path_.toStdString() + ": " +
                             failure.what());
  }
}

void SqliteSettingsStore::reportReadFailureOnce(const std::string& reason) {
  if (!reportedReadFailures_.insert(reason).second) {
    return;
  }
  std::fprintf(stderr, "sonavel: cannot read the settings in %s (%s); using defaults\n",
               path_.toStdString().c_str(), reason.c_str());
}
