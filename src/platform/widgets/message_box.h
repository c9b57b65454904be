// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A modal message box with an OK button only. Injected so that tests can
// record what would have been shown.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  // Returns when the user has closed the box.
  virtual void showOk(const QString& title, const QString& text) = 0;
};

// The box as the desktop shows it, through QMessageBox.
class QtMessageBox : public MessageBox {
 public:
  void showOk(const QString& title, const QString& text) override;
};
