// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/sqlite_settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/log_categories.h"
#include "common/regular_file.h"
#include "platform/process/user_home.h"
#include "platform/storage/sqlite_database.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Long enough for another copy's commit, short enough not to be noticed.
constexpr milliseconds kReadWait = SqliteSettingsStore::kBriefWait;

// Why the store could not be used, in words for the user, with SQLite's
// result code when SQLite said it.
class StoreFailure : public std::runtime_error {
 public:
  explicit StoreFailure(const std::string& what, int code = SQLITE_ERROR)
      : std::runtime_error(what), code_(code) {}

  // Another connection holds the lock that this one needs.
  bool isBusy() const { return (code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED; }

 private:
  // May be an extended code, which carries the primary code in its low byte: 517 & 0xff is 5,
  // SQLITE_BUSY, so isBusy() recognises the finer variants too.
  int code_;
};

std::string SystemReason(const std::string& what, const QString& path, int error) {
  return what + " " + path.toStdString() + ": " + std::strerror(error);
}

[[noreturn]] void ThrowSqliteFailure(const SqliteConnection& connection) {
  throw StoreFailure(connection.errorMessage(SQLITE_ERROR), connection.extendedErrorCode());
}

// Creates every missing folder of `folder`, each with mode 0700.
void CreateFolders(const QString& folder) {
  QString path;
  // An absolute path splits with an empty first part: "/home/u" gives "", "home", "u", so path
  // grows as "/", "/home/", "/home/u/" and the bare root is skipped.
  for (const QString& part : QDir::cleanPath(folder).split(QLatin1Char('/'))) {
    path += part + QLatin1Char('/');
    if (part.isEmpty()) {
      continue;
    }
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is the normal case for the upper folders. It is also what a plain file of that name
    // gives, hence the isDir() check after the loop.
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
  // O_EXCL makes the call fail with EEXIST on a file that is already there, so an existing file
  // keeps its contents and its mode.
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    // Saved first, because building the message may itself change errno.
    const int error = errno;
    throw StoreFailure(SystemReason("cannot create the file", path, error));
  }
}

// SQLite would wait for ever to open a FIFO, and write through a link: the
// file and its journal are taken only as regular files (or missing ones).
void RefuseWhatIsNotAFile(const QString& path) {
  for (const auto& [file, what] :
       {std::pair(path, "the file"), std::pair(path + QStringLiteral("-journal"), "its journal")}) {
    const regular_file::Check check = regular_file::Inspect(file, regular_file::Links::kRefuse);
    if (check.found == regular_file::Check::Found::kRefused) {
      throw StoreFailure(std::string(what) + ": " + check.refusal.toStdString());
    }
  }
}

void Execute(const SqliteConnection& connection, const char* sql) {
  if (connection.execute(sql) != SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
}

SqliteStatement Prepare(const SqliteConnection& connection, const char* sql) {
  SqliteStatement statement;
  if (connection.prepare(sql, statement, SQLITE_PREPARE_PERSISTENT) != SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
  return statement;
}

// Whether a statement that takes no parameters gives a row.
bool GivesARow(const SqliteConnection& connection, const char* sql) {
  SqliteStatement statement;
  if (connection.prepare(sql, statement) != SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
  switch (statement.step()) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      ThrowSqliteFailure(connection);
  }
}

void BindText(const SqliteConnection& connection, const SqliteStatement& statement, int index,
              const QString& text) {
  if (statement.bindText(index, text.toUtf8()) != SQLITE_OK) {
    ThrowSqliteFailure(connection);
  }
}

}  // namespace

struct SqliteSettingsStore::Connection {
  // Declared first, so that it is closed after the statements are finalized.
  SqliteConnection database;
  // Prepared once the table is known to be there.
  SqliteStatement select;
  SqliteStatement upsert;
  bool setUp = false;
};

SqliteSettingsStore::SqliteSettingsStore() : SqliteSettingsStore(DefaultPath()) {}

SqliteSettingsStore::SqliteSettingsStore(QString path, milliseconds saveWait)
    : path_(std::move(path)), saveWait_(saveWait) {
  idleClose_.setSingleShot(true);
  idleClose_.setInterval(0);
  QObject::connect(&idleClose_, &QTimer::timeout, [this] { close(); });
}

// Defined here, where Connection is a complete type, as the unique_ptr member needs for deleting
// it.
SqliteSettingsStore::~SqliteSettingsStore() = default;

QString SqliteSettingsStore::DefaultPath() {
  return PathFor(qEnvironmentVariable("XDG_CONFIG_HOME"), UserHomeFolder());
}

QString SqliteSettingsStore::PathFor(const QString& xdgConfigHome, const QString& home) {
  // With home "/home/u", a variable of "/cfg" gives "/cfg/sonavel/settings.sqlite3", while "cfg"
  // is relative and gives "/home/u/.config/sonavel/settings.sqlite3".
  const QString configHome = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                                 ? xdgConfigHome
                                 : home + QStringLiteral("/.config");
  return configHome + QStringLiteral("/sonavel/settings.sqlite3");
}

SqliteSettingsStore::Connection& SqliteSettingsStore::connection(milliseconds wait) {
  if (!connection_) {
    const QString folder = QFileInfo(path_).absolutePath();
    CreateFolders(folder);
    CreateFileIfMissing(path_);
    RefuseWhatIsNotAFile(path_);

    auto opened = std::make_unique<Connection>();
    const int status = opened->database.open(
        path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
    if (status != SQLITE_OK) {
      throw StoreFailure(opened->database.errorMessage(status), status);
    }
    opened->database.useExtendedResultCodes();
    connection_ = std::move(opened);
  }
  closeWhenIdle();
  const SqliteConnection& database = connection_->database;
  database.setBusyTimeout(wait);
  if (!connection_->setUp) {
    Execute(database, "PRAGMA synchronous = FULL");
    connection_->setUp = true;
  }
  return *connection_;
}

std::optional<SqliteSettingsStore::FileVersion> SqliteSettingsStore::VersionOf(
    const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A missing file holds nothing, as the empty one that a read leaves does.
    return errno == ENOENT ? std::optional(FileVersion{}) : std::nullopt;
  }
  struct stat info {};
  // The header's bytes 24 to 27: the change counter, big-endian.
  std::array<unsigned char, 28> header{};
  // Anything but a regular file is left for the read to refuse.
  const bool statted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  ::close(fd);
  if (!statted || got < 0) {
    return std::nullopt;
  }
  if (got < static_cast<ssize_t>(header.size())) {
    // No database header yet: nothing stored, whatever the file.
    return FileVersion{};
  }
  // In WAL mode commits leave the counter as it was (bytes 18 and 19 say the
  // mode): such a file is read each time.
  if (header[18] == 2 || header[19] == 2) {
    return std::nullopt;
  }
  return FileVersion{info.st_dev, info.st_ino, info.st_size,
                     static_cast<uint32_t>(header[24]) << 24 |
                         static_cast<uint32_t>(header[25]) << 16 |
                         static_cast<uint32_t>(header[26]) << 8 | header[27]};
}

std::optional<QString> SqliteSettingsStore::read(const QString& application, const QString& section,
                                                 const QString& key) {
  // The version is taken before the file is read, so that a commit made
  // meanwhile makes the value read count as an older version's.
  const std::optional<FileVersion> version = VersionOf(path_);
  if (!version || version != readVersion_) {
    readValues_.clear();
    readVersion_ = version;
  }
  const auto keyed = std::tuple(application, section, key);
  if (const auto known = readValues_.find(keyed); known != readValues_.end()) {
    return known->second;
  }
  bool answered = false;
  std::optional<QString> value = readFromFile(application, section, key, answered);
  if (answered && version) {
    readValues_.emplace(keyed, value);
  }
  return value;
}

std::optional<QString> SqliteSettingsStore::readFromFile(const QString& application,
                                                         const QString& section, const QString& key,
                                                         bool& answered) {
  try {
    Connection& open = connection(lastReadFoundTheFileLocked_ ? milliseconds(0) : kReadWait);
    const SqliteConnection& database = open.database;
    if (!open.select) {
      // Nothing has been saved yet; a read creates nothing.
      if (!GivesARow(database,
                     "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'setting'")) {
        lastReadFoundTheFileLocked_ = false;
        answered = true;
        return std::nullopt;
      }
      open.select =
          Prepare(database,
                  "SELECT value FROM setting WHERE application = ?1 AND section = ?2 AND key = ?3");
    }
    const SqliteStatementUse use(open.select);
    BindText(database, *use, 1, application);
    BindText(database, *use, 2, section);
    BindText(database, *use, 3, key);
    switch (use->step()) {
      case SQLITE_ROW:
        lastReadFoundTheFileLocked_ = false;
        answered = true;
        return use->text(0);
      case SQLITE_DONE:
        lastReadFoundTheFileLocked_ = false;
        answered = true;
        return std::nullopt;
      default:
        ThrowSqliteFailure(database);
    }
  } catch (const StoreFailure& failure) {
    // A lock says nothing against the connection; anything else, and the
    // next call starts afresh.
    if (!failure.isBusy()) {
      connection_.reset();
    }
    lastReadFoundTheFileLocked_ = failure.isBusy();
    reportReadFailureOnce(failure.what());
    return std::nullopt;
  }
}

void SqliteSettingsStore::writeAll(const QString& application,
                                   const std::vector<SettingsValue>& values) {
  const Clock::time_point deadline = Clock::now() + saveWait_;
  try {
    // A lock that is still held when the save's time is up fails the save.
    const std::optional<StoreFailure> failure = SqliteRetryWhileBusy(
        deadline,
        [&]() -> std::optional<StoreFailure> {
          try {
            // Each attempt gets only what remains of the whole save's time: with 3000 ms allowed
            // and 1200 gone, SQLite may wait 1800. A deadline already passed gives 0, not a
            // negative wait.
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            saveOnce(application, values, std::max(left, milliseconds(0)));
            return std::nullopt;
          } catch (const StoreFailure& failed) {
            // Handed back as a value so that the predicate below can tell a lock, which is worth
            // another attempt, from a failure that ends the save at once.
            return failed;
          }
        },
        [](const std::optional<StoreFailure>& failed) { return failed && failed->isBusy(); });
    if (failure) {
      // Goes to the handler just below, so a failed attempt and any StoreFailure thrown outside
      // the attempts end in the same SettingsWriteError.
      throw *failure;
    }
  } catch (const StoreFailure& failure) {
    if (!failure.isBusy()) {
      connection_.reset();
    }
    throw SettingsWriteError("The settings could not be saved in " + path_.toStdString() + ": " +
                             failure.what());
  }
}

bool SqliteSettingsStore::writeAllWithoutWaiting(const QString& application,
                                                 const std::vector<SettingsValue>& values,
                                                 WhenLocked whenLocked) {
  try {
    saveOnce(application, values, kBriefWait);
    return true;
  } catch (const StoreFailure& failure) {
    if (failure.isBusy() && whenLocked == WhenLocked::kTryLater) {
      return false;
    }
    if (!failure.isBusy()) {
      connection_.reset();
    }
    throw SettingsWriteError("The settings could not be saved in " + path_.toStdString() + ": " +
                             failure.what());
  }
}

void SqliteSettingsStore::saveOnce(const QString& application,
                                   const std::vector<SettingsValue>& values, milliseconds wait) {
  Connection& open = connection(wait);
  const SqliteConnection& database = open.database;
  SqliteWriteTransaction transaction(database);
  if (transaction.begun() != SQLITE_OK) {
    ThrowSqliteFailure(database);
  }
  try {
    if (!open.upsert) {
      Execute(database,
              "CREATE TABLE IF NOT EXISTS setting ("
              " application TEXT NOT NULL COLLATE BINARY,"
              " section TEXT NOT NULL COLLATE BINARY,"
              " key TEXT NOT NULL COLLATE BINARY,"
              " value TEXT NOT NULL,"
              " PRIMARY KEY (application, section, key)) WITHOUT ROWID");
      open.upsert = Prepare(database,
                            "INSERT INTO setting (application, section, key, value)"
                            " VALUES (?1, ?2, ?3, ?4)"
                            " ON CONFLICT (application, section, key) DO UPDATE SET value = ?4");
    }
    for (const SettingsValue& each : values) {
      const SqliteStatementUse use(open.upsert);
      BindText(database, *use, 1, application);
      BindText(database, *use, 2, each.section);
      BindText(database, *use, 3, each.key);
      BindText(database, *use, 4, each.value);
      if (use->step() != SQLITE_DONE) {
        ThrowSqliteFailure(database);
      }
    }
    if (transaction.commit() != SQLITE_OK) {
      ThrowSqliteFailure(database);
    }
  } catch (const StoreFailure&) {
    // Nothing of the transaction is kept, perhaps not even the table that the
    // statement was prepared for.
    open.upsert.finalize();
    throw;
  }
}

void SqliteSettingsStore::close() {
  idleClose_.stop();
  connection_.reset();
}

void SqliteSettingsStore::closeWhenIdle() {
  // A zero timer fires once control is back in the event loop.
  if (QCoreApplication::instance() != nullptr) {
    idleClose_.start();
  }
}

void SqliteSettingsStore::reportReadFailureOnce(const std::string& reason) {
  if (!reportedReadFailures_.insert(reason).second) {
    return;
  }
  qCWarning(sonavelStore, "sonavel: cannot read the settings in %s (%s); using defaults",
            qUtf8Printable(path_), reason.c_str());
}
