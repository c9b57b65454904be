// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <cstdint>

// A registry with the call contract of the Win32 ANSI registry functions: key
// handles, status codes, caller-owned buffers with in/out sizes. Names and
// texts are in the locale's 8-bit code set (the "ANSI" form); converting them
// is the caller's business.
//
// Keys form a tree below a few predefined roots. Key names and value names are
// compared without letter case. Sub-keys are listed sorted by name without
// letter case; values in the order they were created. Setting a value whose name
// differs from a stored one only in letter case replaces that value's type and
// data; it keeps its stored name and its place in the order.
using RegistryKey = uint32_t;
using RegistryStatus = int32_t;

inline constexpr RegistryKey HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr RegistryKey HKEY_CURRENT_USER = 0x80000001;
inline constexpr RegistryKey HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr RegistryKey HKEY_USERS = 0x80000003;
inline constexpr RegistryKey HKEY_CURRENT_CONFIG = 0x80000005;

inline constexpr RegistryStatus ERROR_SUCCESS = 0;
inline constexpr RegistryStatus ERROR_FILE_NOT_FOUND = 2;
inline constexpr RegistryStatus ERROR_ACCESS_DENIED = 5;
inline constexpr RegistryStatus ERROR_INVALID_HANDLE = 6;
inline constexpr RegistryStatus ERROR_INVALID_PARAMETER = 87;
inline constexpr RegistryStatus ERROR_BAD_PATHNAME = 161;
inline constexpr RegistryStatus ERROR_MORE_DATA = 234;
inline constexpr RegistryStatus ERROR_NO_MORE_ITEMS = 259;
inline constexpr RegistryStatus ERROR_BADDB = 1009;
inline constexpr RegistryStatus ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr RegistryStatus ERROR_KEY_DELETED = 1018;

inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_CREATE_LINK = 0x0020;

inline constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

inline constexpr uint32_t REG_SZ = 1;

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Opens `subKey` below `parent` (a root or an open key); an empty path opens
  // `parent` itself. `options` must be 0. Never creates anything.
  virtual RegistryStatus RegOpenKeyExA(RegistryKey parent, const QByteArray& subKey,
                                       uint32_t options, uint32_t access, RegistryKey& key) = 0;

  // The value at `index`. In: `nameSize` and `dataSize` are the capacities of
  // `name` and `data`. Out on success: the name with a terminating zero, its
  // length without it in `nameSize`, the type, and the data with its byte count
  // in `dataSize`. A name that does not fit with its terminating zero, or data
  // that does not fit, gives ERROR_MORE_DATA (with the needed data size); past
  // the last value, ERROR_NO_MORE_ITEMS.
  virtual RegistryStatus RegEnumValueA(RegistryKey key, uint32_t index, char* name,
                                       uint32_t& nameSize, uint32_t& type, char* data,
                                       uint32_t& dataSize) = 0;

  // The name of the sub-key at `index` with a terminating zero, into `name` of
  // `nameSize` bytes; ERROR_MORE_DATA when it does not fit, ERROR_NO_MORE_ITEMS
  // past the last one.
  virtual RegistryStatus RegEnumKeyA(RegistryKey key, uint32_t index, char* name,
                                     uint32_t nameSize) = 0;

  // Opens `subKey` below `parent`, creating every missing key along the path.
  // `disposition` tells whether the last key was created or already there.
  virtual RegistryStatus RegCreateKeyExA(RegistryKey parent, const QByteArray& subKey,
                                         uint32_t options, uint32_t access, RegistryKey& key,
                                         uint32_t& disposition) = 0;

  // Stores `size` bytes from `data` as the value `name` of `key` (an empty name
  // is the key's default value). For REG_SZ the size counts the terminating zero.
  virtual RegistryStatus RegSetValueExA(RegistryKey key, const QByteArray& name, uint32_t type,
                                        const char* data, uint32_t size) = 0;

  virtual RegistryStatus RegCloseKey(RegistryKey key) = 0;
};
