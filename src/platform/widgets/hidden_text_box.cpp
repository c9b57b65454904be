// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/hidden_text_box.h"

HiddenTextBox::HiddenTextBox(QWidget* parent) : QWidget(parent) {
  hide();
}
