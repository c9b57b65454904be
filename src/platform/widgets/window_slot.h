// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <memory>
#include <utility>

// Holds a window that is loaded on demand and unloaded when closed. Unloading
// hides the window at once and deletes it once control is back in the event
// loop, so a window may unload itself from inside one of its own handlers.
template <typename Window>
class WindowSlot {
 public:
  WindowSlot() = default;
  ~WindowSlot() { unload(); }
  WindowSlot(const WindowSlot&) = delete;
  WindowSlot& operator=(const WindowSlot&) = delete;

  bool isLoaded() const { return window_ != nullptr; }
  Window* get() const { return window_.get(); }

  // Creates the window; its constructor runs the load steps.
  template <typename... Args>
  Window& load(Args&&... args) {
    window_.reset(new Window(std::forward<Args>(args)...));
    return *window_;
  }

  void unload() {
    if (window_ != nullptr) {
      window_->hide();
      window_.reset();
    }
  }

 private:
  struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
  };
  std::unique_ptr<Window, DeleteLater> window_;
};
