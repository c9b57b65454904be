// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen/free_work_area.h"

// The free area as a wlroots compositor (sway, Hyprland, labwc, ...) tells it
// through wlr-layer-shell: a layer surface anchored to all four edges with no
// exclusive zone of its own is configured with the size that the bars'
// exclusive zones leave. The surface is never given a buffer, so nothing is
// shown. Each call asks anew, so a bar that came or went counts. Nothing is
// told without a Wayland display in WAYLAND_DISPLAY, on a compositor without
// the protocol, or when it does not answer within a moment.
class LayerShellWorkArea : public FreeWorkArea {
 public:
  std::optional<QSize> size() const override;
};
