// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "catalogue/settings_store.h"

// The settings store in one SQLite file of the user's, opened on first use and
// closed again once control is back in the event loop, so that SQLite
// itself is let go between the moments the program needs it (sqlite_library.h).
// Without an event loop the file stays open until the store goes. Values read
// are kept in memory for as long as the file is the same file with the same
// change counter in its header (which SQLite moves at every commit, this
// program's or another copy's), so that reading them again while a disc plays
// takes neither SQLite nor the database.
//
// One table keyed by (application, section, key), compared byte for byte.
// Every writeAll() is one transaction, durable when it returns. The file keeps
// a rollback journal, so that the file alone holds every saved value between
// writes (a copy of it is a whole backup) and a folder the user may not write
// can still be read. New folders get mode 0700, a new file
// 0600. When the file cannot be opened or used, the next call tries again.
//
// Reads come from the user-interface thread, so while another running copy
// holds the file's lock they wait only briefly, and not at all after a read
// that found it locked; the caller's default is then used. A write waits up to
// `saveWait` for the lock before it reports failure; a write without waiting
// waits kBriefWait.
class SqliteSettingsStore : public SettingsStore {
 public:
  static constexpr std::chrono::milliseconds kSaveWait{3000};
  // How long a write without waiting still waits for a lock: as a read does.
  static constexpr std::chrono::milliseconds kBriefWait{50};

  // The user's store at DefaultPath().
  SqliteSettingsStore();
  explicit SqliteSettingsStore(QString path, std::chrono::milliseconds saveWait = kSaveWait);
  ~SqliteSettingsStore() override;
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  // $XDG_CONFIG_HOME/sonavel/settings.sqlite3, or ~/.config/... when that
  // variable is unset, empty or not an absolute path; without $HOME, ~ is the
  // home folder of the user database (UserHomeFolder).
  static QString DefaultPath();
  static QString PathFor(const QString& xdgConfigHome, const QString& home);

  const QString& path() const { return path_; }

  std::optional<QString> read(const QString& application, const QString& section,
                              const QString& key) override;
  void writeAll(const QString& application, const std::vector<SettingsValue>& values) override;
  bool writeAllWithoutWaiting(const QString& application, const std::vector<SettingsValue>& values,
                              WhenLocked whenLocked) override;
  bool lastReadFoundItLocked() const override { return lastReadFoundTheFileLocked_; }
  // Closes the file and lets SQLite go now, without waiting for the event loop.
  void close() override;

 private:
  struct Connection;

  // Which content the file has: it is the same file, of the same size, with
  // the same change counter, while its content is unchanged. All zero for a
  // file that is missing or has no database in it yet.
  struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    uint32_t changeCounter = 0;
    bool operator==(const FileVersion&) const = default;
  };
  static std::optional<FileVersion> VersionOf(const QString& path);
  // The value as read from the file; `answered` says whether the file gave
  // an answer, rather than failing.
  std::optional<QString> readFromFile(const QString& application, const QString& section,
                                      const QString& key, bool& answered);

  // The open connection, opening it first when needed, with SQLite waiting up
  // to `wait` for another copy's lock.
  Connection& connection(std::chrono::milliseconds wait);
  void saveOnce(const QString& application, const std::vector<SettingsValue>& values,
                std::chrono::milliseconds wait);
  void reportReadFailureOnce(const std::string& reason);
  void closeWhenIdle();

  QString path_;
  std::chrono::milliseconds saveWait_;
  std::unique_ptr<Connection> connection_;
  bool lastReadFoundTheFileLocked_ = false;
  // What reads of the file's version `readVersion_` answered.
  std::optional<FileVersion> readVersion_;
  std::map<std::tuple<QString, QString, QString>, std::optional<QString>> readValues_;
  std::set<std::string> reportedReadFailures_;
  // Declared last, so that it stops before the connection goes.
  QTimer idleClose_;
};
