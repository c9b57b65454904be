// SPDX-License-Identifier: GPL-3.0-or-later
// Gives a Wayland compositor's seat a pointer by creating a virtual one
// (wlr-virtual-pointer), for headless compositors that have no input device:
// sway then moves and presses it on `swaymsg seat - cursor ...`. Prints
// "ready" once the compositor has the pointer and keeps it until ended.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// The two interfaces at version 1, from the protocol's description. The
// pointer is only created: its own requests are never sent.
const wl_interface kVirtualPointerInterface = {
    "zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};

const wl_interface kVirtualPointerManagerInterface = [] {
  static const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointerInterface};
  static const wl_message kRequests[] = {
      {"create_virtual_pointer", "?on", kCreateTypes},
      {"destroy", "", kCreateTypes},
  };
  return wl_interface{"zwlr_virtual_pointer_manager_v1", 1, 2, kRequests, 0, nullptr};
}();

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, kVirtualPointerManagerInterface.name) == 0) {
    globals->manager = static_cast<wl_proxy*>(
        wl_registry_bind(registry, name, &kVirtualPointerManagerInterface, 1));
  }
}

void OnGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual-pointer: no Wayland display\n");
    return 1;
  }
  Globals globals;
  static const wl_registry_listener kListener = {OnGlobal, OnGlobalRemoved};
  wl_registry_add_listener(wl_display_get_registry(display), &kListener, &globals);
  wl_display_roundtrip(display);
  if (globals.seat == nullptr || globals.manager == nullptr) {
    std::fprintf(stderr, "virtual-pointer: the compositor has no seat or no virtual pointers\n");
    wl_display_disconnect(display);
    return 1;
  }
  wl_proxy_marshal_flags(globals.manager, 0, &kVirtualPointerInterface,
                         wl_proxy_get_version(globals.manager), 0, globals.seat, nullptr);
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "virtual-pointer: the compositor refused the pointer\n");
    wl_display_disconnect(display);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
