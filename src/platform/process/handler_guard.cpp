// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/handler_guard.h"

#include <exception>

#include "common/log_categories.h"

void RunHandler(const char* handlerName, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& failure) {
    qCWarning(sonavelTray, "sonavel: %s failed: %s", handlerName, failure.what());
  } catch (...) {
    qCWarning(sonavelTray, "sonavel: %s failed: unknown error", handlerName);
  }
}
