// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>

#include "platform/widgets/message_box.h"

namespace fakes {

// Remembers every box instead of showing it. `whileShown` runs where a real
// box would run its own event loop.
class RecordingMessageBox : public MessageBox {
 public:
  void showOk(const QString& title, const QString& text) override {
    shown.append({title, text});
    if (whileShown) {
      whileShown();
    }
  }
  QList<std::pair<QString, QString>> shown;
  std::function<void()> whileShown;
};

}  // namespace fakes
