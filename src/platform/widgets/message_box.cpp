// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/message_box.h"

#include <QMessageBox>

void QtMessageBox::showOk(const QString& title, const QString& text) {
  // The program breaks its lines with a carriage return alone, as the Windows
  // box does; Qt breaks lines only at a line feed.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(QMessageBox::NoIcon, title, shown, QMessageBox::Ok);
  box.exec();
}
