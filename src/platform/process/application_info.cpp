// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/application_info.h"

#include <QCoreApplication>
#include <QFileInfo>

ApplicationInfo ApplicationInfo::current() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  ApplicationInfo info;
  info.programFolder = program.absolutePath();
  info.programBaseName = program.completeBaseName();
  info.title = QStringLiteral("Sonavel");
  info.versionMajor = SONAVEL_VERSION_MAJOR;
  info.versionMinor = SONAVEL_VERSION_MINOR;
  info.versionRevision = SONAVEL_VERSION_PATCH;
  return info;
}
