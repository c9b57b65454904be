// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Every entry from Qt into one of the program's handlers goes through here: an
// exception that escapes the handler is reported on stderr with the handler's
// name, and the program goes on. A failure ends a handler, never the program.
void RunHandler(const char* handlerName, const std::function<void()>& handler) noexcept;

// A slot that runs `handler` through RunHandler.
template <typename Handler>
auto Guarded(const char* handlerName, Handler handler) {
  return [handlerName, handler = std::move(handler)]() { RunHandler(handlerName, handler); };
}
