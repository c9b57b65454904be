#include "platform/hidden_text_box.h"

HiddenTextBox::HiddenTextBox(QWidget* parent) : QWidget(parent) {
  hide();
}
