#include "platform/handler_guard.h"

#include <cstdio>
#include <exception>

void RunHandler(const char* handlerName, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sonavel: %s failed: %s\n", handlerName, failure.what());
  } catch (...) {
    std::fprintf(stderr, "sonavel: %s failed: unknown error\n", handlerName);
  }
}
