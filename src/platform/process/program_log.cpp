// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/program_log.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kProgramCategories[] = "sonavel.";

bool IsProgramCategory(const char* category) {
  return category != nullptr &&
         std::strncmp(category, kProgramCategories, sizeof kProgramCategories - 1) == 0;
}

void WriteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QByteArray line;
  if (IsProgramCategory(context.category)) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
      line = QByteArray(context.category) + ": ";
    }
    line += message.toLocal8Bit();
  } else {
    // As Qt's own handler: its pattern, and nothing for a pattern that gives nothing.
    const QString formatted = qFormatLogMessage(type, context, message);
    if (formatted.isNull()) {
      return;
    }
    line = formatted.toLocal8Bit();
  }
  line += '\n';
  // One write a line, so that lines of the reader and sink threads never mix.
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

void InstallProgramLog() {
  qInstallMessageHandler(WriteMessage);
  QLoggingCategory::setFilterRules(qEnvironmentVariableIsSet("SONAVEL_DEBUG")
                                       ? QStringLiteral("sonavel.*.debug=true")
                                       : QString());
}
