// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_lookup_setting.h"

#include <QFile>
#include <QStandardPaths>

bool OnlineLookupSetting::enabled(const QString& offlineVariable, const QString& settingFile) {
  if (offlineVariable == QStringLiteral("1")) {
    return false;
  }
  QFile file(settingFile);
  if (!file.open(QIODevice::ReadOnly)) {
    return true;
  }
  // A small file of "key=value" lines; only one key means anything.
  for (const QByteArray& line : file.read(4096).split('\n')) {
    const QByteArray setting = line.trimmed();
    if (setting.startsWith("lookups") && setting.contains('=')) {
      return setting.mid(setting.indexOf('=') + 1).trimmed() != "off";
    }
  }
  return true;
}

bool OnlineLookupSetting::enabledFromEnvironment() {
  return enabled(qEnvironmentVariable("SONAVEL_OFFLINE"), settingFile());
}

QString OnlineLookupSetting::settingFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/sonavel/online.conf");
}
