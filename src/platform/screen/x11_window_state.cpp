// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kNetWmStateAdd = 1;
// The request comes from an ordinary application.
constexpr uint32_t kSourceApplication = 1;

struct FreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether the window's _NET_WM_STATE already lists `state`.
bool HasState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
              xcb_atom_t state) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024);
  const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(
      xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply || reply->format != 32) {
    return false;
  }
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (states[i] == state) {
      return true;
    }
  }
  return false;
}

}  // namespace

void KeepOutOfTaskBar(QWidget& window) {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) {
    return;
  }
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t netWmState = Atom(connection, "_NET_WM_STATE");
  const std::array<xcb_atom_t, 2> states = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                            Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  if (netWmState == XCB_ATOM_NONE) {
    return;
  }
  // A window not mapped yet carries the states itself, and the window manager
  // reads them when it maps it (Qt keeps states it did not set); one already
  // managed is changed by asking the window manager, who ignores the request
  // for a window it does not manage.
  for (const xcb_atom_t state : states) {
    if (state != XCB_ATOM_NONE && !HasState(connection, id, netWmState, state)) {
      xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, netWmState, XCB_ATOM_ATOM, 32, 1,
                          &state);
    }
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = netWmState;
  message.data.data32[0] = kNetWmStateAdd;
  message.data.data32[1] = states[0];
  message.data.data32[2] = states[1];
  message.data.data32[3] = kSourceApplication;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}
