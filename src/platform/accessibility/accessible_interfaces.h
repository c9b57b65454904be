// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>

class QWidget;

// The program's own accessibility interfaces, asked for before Qt's: the
// application (accessible_application.h), text boxes (accessible_line_edit.h),
// progress bars (accessible_progress_bar.h), and the role a window or control
// is given with SetAccessibleRole. Installed once the QApplication exists.
void InstallAccessibleInterfaces();

// Has a screen reader announce `widget` by `role` instead of the role Qt infers
// from its class (a plain QWidget reads as a "filler"). Given before anything
// asks for the widget's interface: Qt keeps the first one it makes.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);
