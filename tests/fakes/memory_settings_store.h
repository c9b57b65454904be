#pragma once

#include <map>
#include <tuple>

#include "catalogue/settings_store.h"

namespace fakes {

// A settings store in memory, compared exactly like the real one.
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<QString> read(const QString& application, const QString& section,
                              const QString& key) override {
    const auto found = values.find({application, section, key});
    if (found == values.end()) {
      return std::nullopt;
    }
    return found->second;
  }
  void write(const QString& application, const QString& section, const QString& key,
             const QString& value) override {
    if (failWrites) {
      throw SettingsWriteError("the settings store cannot be written");
    }
    values[{application, section, key}] = value;
  }

  bool failWrites = false;
  std::map<std::tuple<QString, QString, QString>, QString> values;
};

}  // namespace fakes
