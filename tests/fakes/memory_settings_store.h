// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/settings_store.h"

namespace fakes {

// A settings store in memory, compared exactly like the real one.
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<QString> read(const QString& application, const QString& section,
                              const QString& key) override {
    if (readsLocked) {
      return std::nullopt;
    }
    const auto found = values.find({application, section, key});
    if (found == values.end()) {
      return std::nullopt;
    }
    return found->second;
  }
  // All or nothing, as the real store: the values go into a copy that takes
  // the place of the stored ones only when every value has gone in.
  void writeAll(const QString& application, const std::vector<SettingsValue>& written) override {
    if (failWrites) {
      throw SettingsWriteError("the settings store cannot be written");
    }
    auto next = values;
    for (const SettingsValue& each : written) {
      if (each.key == failAtKey) {
        throw SettingsWriteError("the settings store cannot be written");
      }
      next[{application, each.section, each.key}] = each.value;
    }
    values = std::move(next);
  }

  // While `lockedTries` is above 0 the store is held by another program.
  bool writeAllWithoutWaiting(const QString& application, const std::vector<SettingsValue>& written,
                              WhenLocked whenLocked) override {
    ++triesWithoutWaiting;
    if (lockedTries > 0) {
      --lockedTries;
      if (whenLocked == WhenLocked::kFail) {
        throw SettingsWriteError("the settings store is locked");
      }
      return false;
    }
    writeAll(application, written);
    return true;
  }

  bool lastReadFoundItLocked() const override { return readsLocked; }

  void close() override {
    if (onClose) {
      onClose();
    }
  }

  // Called at each close().
  std::function<void()> onClose;
  bool failWrites = false;
  int lockedTries = 0;
  // Reads answer nothing, as from a store another program holds.
  bool readsLocked = false;
  int triesWithoutWaiting = 0;
  // A write fails when it comes to a value under this key, after the values
  // before it.
  QString failAtKey;
  std::map<std::tuple<QString, QString, QString>, QString> values;
};

}  // namespace fakes
