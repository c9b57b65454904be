// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/de_emphasis_setting.h"

#include <QFile>
#include <QStandardPaths>

// Chooses the setting by precedence: a variable of exactly "1" wins without opening the file, then
// the first matching line in the file's first 4096 bytes decides, and a file that cannot be opened
// or has no such line means on.
DeEmphasis DeEmphasisSetting::of(const QString& offVariable, const QString& settingFile) {
  if (offVariable == QStringLiteral("1")) {
    return DeEmphasis::kOff;
  }
  QFile file(settingFile);
  if (!file.open(QIODevice::ReadOnly)) {
    return DeEmphasis::kOn;
  }
  // A small file of "key=value" lines; only one key means anything.
  for (const QByteArray& line : file.read(4096).split('\n')) {
    const QByteArray setting = line.trimmed();
    if (setting.startsWith("de-emphasis") && setting.contains('=')) {
      // Spaces around the value are dropped but case counts: "de-emphasis = off" turns it off,
      // "de-emphasis=OFF" leaves it on.
      return setting.mid(setting.indexOf('=') + 1).trimmed() == "off" ? DeEmphasis::kOff
                                                                      : DeEmphasis::kOn;
    }
  }
  return DeEmphasis::kOn;
}

DeEmphasis DeEmphasisSetting::fromEnvironment() {
  return of(qEnvironmentVariable("SONAVEL_NO_DE_EMPHASIS"), settingFile());
}

QString DeEmphasisSetting::settingFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/sonavel/sound.conf");
}
