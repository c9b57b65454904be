#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "catalogue/settings_store.h"

// The settings store in one SQLite file of the user's, opened on first use.
//
// One table keyed by (application, section, key), compared byte for byte.
// The file is in WAL mode with a busy timeout, so that two running copies can
// both write; every write is one transaction. New folders get mode 0700, a new
// file 0600. When the file cannot be opened or used, the next call tries again.
class SqliteSettingsStore : public SettingsStore {
 public:
  // The user's store at DefaultPath().
  SqliteSettingsStore();
  explicit SqliteSettingsStore(QString path);
  ~SqliteSettingsStore() override;
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  // $XDG_CONFIG_HOME/sonavel/settings.sqlite3, or ~/.config/... when that
  // variable is unset, empty or not an absolute path.
  static QString DefaultPath();
  static QString PathFor(const QString& xdgConfigHome, const QString& home);

  const QString& path() const { return path_; }

  std::optional<QString> read(const QString& application, const QString& section,
                              const QString& key) override;
  void write(const QString& application, const QString& section, const QString& key,
             const QString& value) override;

 private:
  struct Connection;

  Connection& connection();
  void reportReadFailureOnce(const std::string& reason);

  QString path_;
  std::unique_ptr<Connection> connection_;
  std::set<std::string> reportedReadFailures_;
};
