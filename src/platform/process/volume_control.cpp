// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/volume_control.h"

#include <QProcess>
#include <QStandardPaths>

#include "common/log_categories.h"

std::vector<SystemVolumeControl::Program> SystemVolumeControl::desktopMixers() {
  return {
      {QStringLiteral("pavucontrol"), {}},
      {QStringLiteral("pwvucontrol"), {}},
      {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
      {QStringLiteral("kcmshell6"), {QStringLiteral("kcm_pulseaudio")}},
  };
}

SystemVolumeControl::SystemVolumeControl(std::vector<Program> programs, QStringList searchPaths)
    : programs_(std::move(programs)), searchPaths_(std::move(searchPaths)) {}

bool SystemVolumeControl::start() {
  QStringList tried;
  for (const Program& program : programs_) {
    tried << program.name;
    const QString path = QStandardPaths::findExecutable(program.name, searchPaths_);
    if (!path.isEmpty() && QProcess::startDetached(path, program.arguments)) {
      return true;
    }
  }
  qCWarning(sonavelTray, "sonavel: no volume control could be started (tried %s)",
            qUtf8Printable(tried.join(QStringLiteral(", "))));
  return false;
}
