// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <ostream>
#include <utility>

#include "fakes/recording_message_box.h"
#include "platform/process/application_info.h"
#include "platform/widgets/message_box.h"
#include "registry/registry_store.h"
#include "registry/sqlite_registry_store.h"
#include "support/read_only_folder.h"

// Lets failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using fakes::RecordingMessageBox;
using support::ReadOnlyFolder;

// A temporary store folder, a store on it, and what the accessor needs.
class RegistryTest : public ::testing::Test {
 protected:
  QString folder() const { return temporary.filePath(QStringLiteral("registry")); }
  QString machineFile() const { return folder() + QStringLiteral("/HKEY_LOCAL_MACHINE.sqlite3"); }

  // Stores `data` as value `name` of HKEY_LOCAL_MACHINE\`path`, creating the key.
  void put(const QByteArray& path, const QByteArray& name, const QByteArray& data,
           uint32_t type = REG_SZ);
  // A text value as the accessor writes it: its bytes and a terminating zero.
  static QByteArray text(const QByteArray& bytes) { return bytes + '\0'; }
  // A store file that is not a database.
  void corruptMachineFile() const;
  // A store folder that can never be made: its parent is a regular file.
  QString folderUnderFile() const;

  QTemporaryDir temporary;
  SqliteRegistryStore store{folder()};
  RecordingMessageBox messageBox;
  ApplicationInfo application{QStringLiteral("/opt/sonavel/bin"), QStringLiteral("sonavel"),
                              QStringLiteral("Sonavel")};
};
