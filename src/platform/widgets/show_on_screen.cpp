// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/show_on_screen.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

// Notes the window's first paint once it is exposed.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget& window) : window_(window) { window_.installEventFilter(this); }
  ~PaintWatch() override { window_.removeEventFilter(this); }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  bool painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Paint) {
      painted_ = true;
    }
    return false;
  }

 private:
  QWidget& window_;
  bool painted_ = false;
};

// Wakes this thread's event dispatcher once at `deadline` (timers are not
// handled while the window is awaited, so no timer can), unless it ends first.
class WakeUpAt {
 public:
  WakeUpAt(QAbstractEventDispatcher* dispatcher, std::chrono::steady_clock::time_point deadline)
      : waker_([this, dispatcher, deadline](const std::stop_token& stop) {
          std::unique_lock lock(mutex_);
          ended_.wait_until(lock, stop, deadline, [] { return false; });
          if (!stop.stop_requested()) {
            dispatcher->wakeUp();
          }
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any ended_;
  std::jthread waker_;  // last: it stops and is joined before the rest goes
};

}  // namespace

void ShowOnScreen(QWidget& window, std::chrono::milliseconds limit) {
  const PaintWatch watch(window);
  window.show();
  QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
  if (dispatcher == nullptr) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const WakeUpAt wakeUp(dispatcher, deadline);
  constexpr QEventLoop::ProcessEventsFlags kWindowSystemOnly =
      QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
      QEventLoop::X11ExcludeTimers | QEventLoop::WaitForMoreEvents;
  while (!(watch.painted() && window.windowHandle() != nullptr &&
           window.windowHandle()->isExposed()) &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(kWindowSystemOnly);
  }
}
