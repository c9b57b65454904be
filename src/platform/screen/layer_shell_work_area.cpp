// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/layer_shell_work_area.h"

#include <poll.h>
#include <wayland-client.h>

#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

// The two wlr-layer-shell interfaces at version 1, written out from the
// protocol's description: the requests and events in their order, with their
// wire signatures. Only what the program sends needs its argument types.
const wl_interface kLayerSurfaceInterface = [] {
  static const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};
  static const wl_message kRequests[] = {
      {"set_size", "uu", kNoTypes},
      {"set_anchor", "u", kNoTypes},
      {"set_exclusive_zone", "i", kNoTypes},
      {"set_margin", "iiii", kNoTypes},
      {"set_keyboard_interactivity", "u", kNoTypes},
      {"get_popup", "o", kNoTypes},
      {"ack_configure", "u", kNoTypes},
      {"destroy", "", kNoTypes},
  };
  static const wl_message kEvents[] = {
      {"configure", "uuu", kNoTypes},
      {"closed", "", kNoTypes},
  };
  return wl_interface{"zwlr_layer_surface_v1", 1, 8, kRequests, 2, kEvents};
}();

const wl_interface kLayerShellInterface = [] {
  static const wl_interface* kGetLayerSurfaceTypes[] = {
      &kLayerSurfaceInterface, &wl_surface_interface, &wl_output_interface, nullptr, nullptr};
  static const wl_message kRequests[] = {
      {"get_layer_surface", "no?ous", kGetLayerSurfaceTypes},
  };
  return wl_interface{"zwlr_layer_shell_v1", 1, 1, kRequests, 0, nullptr};
}();

enum LayerSurfaceRequest : uint32_t {
  kSetSize = 0,
  kSetAnchor = 1,
  kSetExclusiveZone = 2,
  kAckConfigure = 6,
  kDestroy = 7,
};
constexpr uint32_t kLayerBackground = 0;
constexpr uint32_t kAnchorAllEdges = 1 | 2 | 4 | 8;  // top, bottom, left, right

// How long the compositor has to answer: it answers at once when it is well.
constexpr std::chrono::milliseconds kAnswerTime{250};

struct DisplayCloser {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct ProxyDestroyer {
  void operator()(wl_proxy* proxy) const { wl_proxy_destroy(proxy); }
};
struct LayerSurfaceDestroyer {
  void operator()(wl_proxy* surface) const {
    wl_proxy_marshal_flags(surface, kDestroy, nullptr, wl_proxy_get_version(surface),
                           WL_MARSHAL_FLAG_DESTROY);
  }
};
using Display = std::unique_ptr<wl_display, DisplayCloser>;
using Proxy = std::unique_ptr<wl_proxy, ProxyDestroyer>;
using LayerSurface = std::unique_ptr<wl_proxy, LayerSurfaceDestroyer>;

template <typename T>
wl_proxy* AsProxy(T* object) {
  return reinterpret_cast<wl_proxy*>(object);
}

struct Globals {
  wl_compositor* compositor = nullptr;
  wl_proxy* layerShell = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && globals->compositor == nullptr) {
    globals->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  } else if (std::strcmp(interface, kLayerShellInterface.name) == 0 &&
             globals->layerShell == nullptr) {
    globals->layerShell =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kLayerShellInterface, 1));
  }
}

void OnGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

struct Configured {
  bool told = false;
  bool closed = false;
  uint32_t serial = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct LayerSurfaceListener {
  void (*configure)(void* data, wl_proxy* surface, uint32_t serial, uint32_t width,
                    uint32_t height);
  void (*closed)(void* data, wl_proxy* surface);
};

const LayerSurfaceListener kLayerSurfaceListener = {
    [](void* data, wl_proxy* /*surface*/, uint32_t serial, uint32_t width, uint32_t height) {
      auto* configured = static_cast<Configured*>(data);
      *configured = {true, configured->closed, serial, width, height};
    },
    [](void* data, wl_proxy* /*surface*/) { static_cast<Configured*>(data)->closed = true; },
};

// wl_display_roundtrip with a time limit: a compositor that stalls must not
// stall the program.
bool Roundtrip(wl_display* display) {
  bool done = false;
  const Proxy callback(AsProxy(wl_display_sync(display)));
  static const wl_callback_listener kDone = {
      [](void* data, wl_callback* /*callback*/, uint32_t /*time*/) {
        *static_cast<bool*>(data) = true;
      }};
  wl_callback_add_listener(reinterpret_cast<wl_callback*>(callback.get()), &kDone, &done);
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  while (!done) {
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) {
        return false;
      }
    }
    if (done) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled <= 0) {
      wl_display_cancel_read(display);
      if (polled < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
    if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<QSize> LayerShellWorkArea::size() const {
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  const Display display(wl_display_connect(nullptr));
  if (!display) {
    return std::nullopt;
  }
  Globals globals;
  const Proxy registry(AsProxy(wl_display_get_registry(display.get())));
  wl_registry_add_listener(reinterpret_cast<wl_registry*>(registry.get()), &kRegistryListener,
                           &globals);
  const bool answered = Roundtrip(display.get());
  const Proxy compositor(AsProxy(globals.compositor));
  const Proxy layerShell(globals.layerShell);
  if (!answered || !compositor || !layerShell) {
    return std::nullopt;
  }

  const Proxy surface(AsProxy(wl_compositor_create_surface(globals.compositor)));
  const LayerSurface layerSurface(wl_proxy_marshal_flags(
      layerShell.get(), 0, &kLayerSurfaceInterface, wl_proxy_get_version(layerShell.get()), 0,
      nullptr, surface.get(), nullptr, kLayerBackground, "sonavel-work-area"));
  Configured configured;
  wl_proxy_add_listener(
      layerSurface.get(),
      reinterpret_cast<void (**)(void)>(const_cast<LayerSurfaceListener*>(&kLayerSurfaceListener)),
      &configured);
  const uint32_t version = wl_proxy_get_version(layerSurface.get());
  // Size 0 on both axes, anchored to both edges of each: the compositor
  // chooses the size, which is the room left between the bars.
  wl_proxy_marshal_flags(layerSurface.get(), kSetSize, nullptr, version, 0, 0u, 0u);
  wl_proxy_marshal_flags(layerSurface.get(), kSetAnchor, nullptr, version, 0, kAnchorAllEdges);
  wl_proxy_marshal_flags(layerSurface.get(), kSetExclusiveZone, nullptr, version, 0, 0);
  wl_surface_commit(reinterpret_cast<wl_surface*>(surface.get()));
  if (!Roundtrip(display.get()) || !configured.told || configured.closed || configured.width == 0 ||
      configured.height == 0) {
    return std::nullopt;
  }
  wl_proxy_marshal_flags(layerSurface.get(), kAckConfigure, nullptr, version, 0, configured.serial);
  return QSize(static_cast<int>(configured.width), static_cast<int>(configured.height));
}
