// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "registry/registry_store.h"

namespace fakes {

// Passes every call on to another store; a test overrides the calls it
// watches or breaks.
class ForwardingRegistryStore : public RegistryStore {
 public:
  explicit ForwardingRegistryStore(RegistryStore& inner) : inner_(inner) {}

  RegistryStatus RegOpenKeyExA(RegistryKey parent, const QByteArray& subKey, uint32_t options,
                               uint32_t access, RegistryKey& key) override {
    return inner_.RegOpenKeyExA(parent, subKey, options, access, key);
  }
  RegistryStatus RegEnumValueA(RegistryKey key, uint32_t index, char* name, uint32_t& nameSize,
                               uint32_t& type, char* data, uint32_t& dataSize) override {
    return inner_.RegEnumValueA(key, index, name, nameSize, type, data, dataSize);
  }
  RegistryStatus RegEnumKeyA(RegistryKey key, uint32_t index, char* name,
                             uint32_t nameSize) override {
    return inner_.RegEnumKeyA(key, index, name, nameSize);
  }
  RegistryStatus RegCreateKeyExA(RegistryKey parent, const QByteArray& subKey, uint32_t options,
                                 uint32_t access, RegistryKey& key,
                                 uint32_t& disposition) override {
    return inner_.RegCreateKeyExA(parent, subKey, options, access, key, disposition);
  }
  RegistryStatus RegSetValueExA(RegistryKey key, const QByteArray& name, uint32_t type,
                                const char* data, uint32_t size) override {
    return inner_.RegSetValueExA(key, name, type, data, size);
  }
  RegistryStatus RegCloseKey(RegistryKey key) override { return inner_.RegCloseKey(key); }

 private:
  RegistryStore& inner_;
};

}  // namespace fakes
