// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/autoplay_registration.h"

#include <QString>

#include "platform/process/application_info.h"
#include "registry/c_registry.h"
#include "registry/registry_error.h"

void RegisterAutoPlayHandler(RegistryStore& store, const ApplicationInfo& application,
                             MessageBox& messageBox, std::FILE* errors) {
  try {
    cRegistry registry(store, application, messageBox);
    registry.setClassKey(HKEY_LOCAL_MACHINE);
    registry.setSectionKey(QStringLiteral("SOFTWARE\\Classes\\AudioCD\\shell\\play\\command"));
    registry.setValueKey(QString());
    registry.setDefault(QStringLiteral("?WHERE?"));

    // The file is named "sonavel.exe" whatever the running program is called.
    const QString command = QLatin1Char('"') + application.programFolder +
                            QStringLiteral("\\sonavel.exe") + QLatin1Char('"') +
                            QStringLiteral(" %1");
    if (registry.Value() != command) {
      registry.setValue(command);
    }
  } catch (const RegistryError& failure) {
    // One line, even when the program's folder holds a line break.
    QString line = failure.source() + QStringLiteral(": error ") +
                   QString::number(failure.number()) + QStringLiteral(": ") + failure.description();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(errors, "%s\n", line.toLocal8Bit().constData());
    std::fflush(errors);
  }
}
