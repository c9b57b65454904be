// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A write that did not take effect; what() says why in words a user can act on.
class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(const std::string& what) : std::runtime_error(what) {}
};

// One value to store, under its section and key.
struct SettingsValue {
  QString section;
  QString key;
  QString value;
};

// What a write that finds the store locked by another program does.
enum class WhenLocked {
  kTryLater,  // gives up at once, storing nothing, for the caller to try again
  kFail,      // fails as writeAll does
};

// The per-user settings store: text values under application, section and key,
// each level compared exactly (blanks and letter case count), kept across runs.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored value, or nothing when none is stored. A store that cannot be
  // read answers nothing too, after saying why on stderr.
  virtual std::optional<QString> read(const QString& application, const QString& section,
                                      const QString& key) = 0;

  // Stores every value in place of any earlier one, all of them or none.
  // Throws SettingsWriteError when it cannot; what was stored before is then
  // left as it was.
  virtual void writeAll(const QString& application, const std::vector<SettingsValue>& values) = 0;

  // As writeAll, for the user-interface thread: it waits for another
  // program's lock only briefly. False, with nothing stored, when the lock is
  // still held and `whenLocked` is kTryLater.
  virtual bool writeAllWithoutWaiting(const QString& application,
                                      const std::vector<SettingsValue>& values,
                                      WhenLocked whenLocked) {
    static_cast<void>(whenLocked);
    writeAll(application, values);
    return true;
  }

  // Whether the last read found the store locked by another program, and so
  // answered nothing whatever is stored.
  virtual bool lastReadFoundItLocked() const { return false; }

  // Closes what the store holds open between calls, until its next call.
  virtual void close() {}

  // Stores one value, as writeAll does.
  void write(const QString& application, const QString& section, const QString& key,
             const QString& value) {
    writeAll(application, {{section, key, value}});
  }
};
