// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry_test_support.h"

#include <QDir>
#include <QFile>

void RegistryTest::put(const QByteArray& path, const QByteArray& name, const QByteArray& data,
                       uint32_t type) {
  RegistryKey key = 0;
  uint32_t disposition = 0;
  ASSERT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  key, disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(
      store.RegSetValueExA(key, name, type, data.constData(), static_cast<uint32_t>(data.size())),
      ERROR_SUCCESS);
  EXPECT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
}

void RegistryTest::corruptMachineFile() const {
  ASSERT_TRUE(QDir().mkpath(folder()));
  QFile file(machineFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
}

QString RegistryTest::folderUnderFile() const {
  const QString blocker = temporary.filePath(QStringLiteral("not-a-folder"));
  QFile file(blocker);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  return blocker + QStringLiteral("/registry");
}
