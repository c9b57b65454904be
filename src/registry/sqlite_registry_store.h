// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "registry/registry_store.h"

// The registry kept in one SQLite file per root key, named after the root
// (HKEY_LOCAL_MACHINE.sqlite3), in one folder. A file is created on the first
// write; reading a root whose file is missing finds an empty root and creates
// nothing. Writes that the folder or the file do not allow fail with
// ERROR_ACCESS_DENIED, while reads go on working. A file that is not a registry
// database gives ERROR_BADDB: reads find nothing and writes fail.
//
// Each call opens the file, does its work in one transaction and closes it
// again, so that two running copies of the program see each other's writes.
// Open key handles live in this object and are known by their numbers only.
class SqliteRegistryStore : public RegistryStore {
 public:
  explicit SqliteRegistryStore(QString directory);

  // $SONAVEL_REGISTRY_DIR, or /var/lib/sonavel/registry when it is unset or empty.
  static QString directoryFromEnvironment();

  RegistryStatus RegOpenKeyExA(RegistryKey parent, const QByteArray& subKey, uint32_t options,
                               uint32_t access, RegistryKey& key) override;
  RegistryStatus RegEnumValueA(RegistryKey key, uint32_t index, char* name, uint32_t& nameSize,
                               uint32_t& type, char* data, uint32_t& dataSize) override;
  RegistryStatus RegEnumKeyA(RegistryKey key, uint32_t index, char* name,
                             uint32_t nameSize) override;
  RegistryStatus RegCreateKeyExA(RegistryKey parent, const QByteArray& subKey, uint32_t options,
                                 uint32_t access, RegistryKey& key, uint32_t& disposition) override;
  RegistryStatus RegSetValueExA(RegistryKey key, const QByteArray& name, uint32_t type,
                                const char* data, uint32_t size) override;
  RegistryStatus RegCloseKey(RegistryKey key) override;

 private:
  // Where a handle leads: the root whose file holds the key, the key's row
  // (0 for the root itself) and the access it was opened with.
  struct OpenKey {
    RegistryKey root = 0;
    int64_t id = 0;
    uint32_t access = 0;
  };

  std::optional<OpenKey> resolve(RegistryKey handle) const;
  QString fileOf(RegistryKey root) const;
  RegistryKey remember(const OpenKey& openKey);

  QString directory_;
  std::map<RegistryKey, OpenKey> openKeys_;
  RegistryKey nextHandle_ = 1;
};
