// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_lookup_setting.h"

#include <QStandardPaths>

#include "common/log_categories.h"
#include "common/regular_file.h"

bool OnlineLookupSetting::enabled(const QString& offlineVariable, const QString& settingFile) {
  if (offlineVariable == QStringLiteral("1")) {
    return false;
  }
  QString refusal;
  // The user's own file: a link to it is followed, to a regular file only.
  const std::optional<QByteArray> text =
      regular_file::Read(settingFile, 4096, regular_file::Links::kFollow, &refusal);
  if (!text) {
    if (!refusal.isEmpty()) {
      qCWarning(sonavelOnline, "sonavel: %s: %s; not read", qUtf8Printable(settingFile),
                qUtf8Printable(refusal));
    }
    return true;
  }
  // A small file of "key=value" lines; only one key means anything.
  for (const QByteArray& line : text->split('\n')) {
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
