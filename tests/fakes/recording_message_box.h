#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "platform/message_box.h"

namespace fakes {

// Remembers every box instead of showing it.
class RecordingMessageBox : public MessageBox {
 public:
  void showOk(const QString& title, const QString& text) override { shown.append({title, text}); }
  QList<std::pair<QString, QString>> shown;
};

}  // namespace fakes
