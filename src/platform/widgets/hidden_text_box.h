// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

// A text box on a window that is never shown: it holds its text for the
// program to read and write, and is named on the accessibility bus like every
// control, but never lays its text out. A QLineEdit shapes its text as soon as
// it is created or set, which loads the fonts (fontconfig, FreeType, HarfBuzz:
// about 2 MB) into a program whose windows are all closed.
class HiddenTextBox : public QWidget {
 public:
  explicit HiddenTextBox(QWidget* parent);

  QString text() const { return text_; }
  void setText(const QString& text) { text_ = text; }

 private:
  QString text_;
};
