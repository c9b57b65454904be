// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "catalogue/settings_store.h"

// The settings store in one SQLite file of the user's, opened on first use and
// closed again once control is back in the event loop, so that SQLite
// itself is let go between the moments the program needs it (sqlite_library.h).
// Without an event loop the file stays open until the store goes.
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
// `saveWait` for the lock before it reports failure.
class SqliteSettingsStore : public SettingsStore {
 public:
  static constexpr std::chrono::milliseconds kSaveWait{3000};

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

 private:
  struct Connection;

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
  std::set<std::string> reportedReadFailures_;
  // Declared last, so that it stops before the connection goes.
  QTimer idleClose_;
};
