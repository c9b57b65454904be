// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "registry/registry_store.h"

struct ApplicationInfo;
class MessageBox;

// Addresses one registry value through a root key, a key path below it and a
// value name, and reads or writes it as text; reading gives Default when the
// value cannot be read. Holds no key open between operations: each one opens
// what it needs and closes it before it returns. Used by one thread.
class cRegistry {
 public:
  // The value listing: row 1 (index 0) holds the names, row 2 (index 1) the
  // data; column n of the listing is index n - 1 of both rows.
  using ValueTable = std::array<QStringList, 2>;

  // The listings count in signed 16-bit numbers, so they stop at this many
  // entries: a key with more values or sub-keys lists only its first 32767.
  static constexpr int16_t kMaximumListed = INT16_MAX;

  cRegistry(RegistryStore& store, const ApplicationInfo& application, MessageBox& messageBox);

  RegistryKey ClassKey() const { return classKey_; }
  void setClassKey(RegistryKey lKey) { classKey_ = lKey; }

  QString SectionKey() const { return sectionKey_; }
  void setSectionKey(const QString& sSectionKey) { sectionKey_ = sSectionKey; }

  QString ValueKey() const { return valueKey_; }
  void setValueKey(const QString& sValueKey) { valueKey_ = sValueKey; }

  bool KeyExists() const;

  QString Default() const { return default_; }
  void setDefault(const QString& sDefault) { default_ = sDefault; }

  QString Value() const;
  // Throws RegistryError 26001 when the value could not be written.
  void setValue(const QString& sValue);

  void EnumerateValues(ValueTable& sKeys, int16_t& iKeyCount) const;
  void EnumerateSections(QStringList& sSect, int16_t& iSectCount) const;

  bool CreateKey() const;

 private:
  bool WriteStringValue(RegistryKey root, const QString& path, const QString& name,
                        const QString& text) const;
  bool ReadStringValue(RegistryKey root, const QString& path, const QString& name,
                       QString& text) const;
  bool TestKeyExists(RegistryKey root, const QString& path) const;
  bool CreateSectionKey(RegistryKey root, const QString& path) const;

  RegistryStore& store_;
  const ApplicationInfo& application_;
  MessageBox& messageBox_;
  RegistryKey classKey_ = 0;
  QString sectionKey_;
  QString valueKey_;
  QString default_;
};
