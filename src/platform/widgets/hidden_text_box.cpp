#include "platform/widgets/hidden_text_box.h"

HiddenTextBox::HiddenTextBox(QWidget* parent) : QWidget(parent) {
  hide();
}
