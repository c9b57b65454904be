// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon's messages and the track menu's commands: a left press shows
// the panel, a right press pops up the track menu, and a menu item plays its
// track or ends the program.

#include <QScopeGuard>
#include <cmath>
#include <cstdint>

#include "app/program_state.h"
#include "app/tray.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/navigation/track_navigation.h"
#include "platform/screen/screen_metrics.h"
#include "platform/tray/notify_icon.h"

void tray::icoTray_MouseMove(int /*Button*/, int /*Shift*/, double X, double /*Y*/) {
  // The message number. The default rounding mode sends a half to the even neighbour.
  const auto messageNumber =
      static_cast<int32_t>(std::nearbyint(X / services_.screen.twipsPerPixelX()));

  // While the menu is open, messages that come in are dropped, so a
  // second menu or panel is never opened from inside the first.
  if (busy_) {
    return;
  }
  busy_ = true;
  const auto clearBusy = qScopeGuard([this] { busy_ = false; });

  // Panel or menu. A command chosen from the menu runs before the menu returns.
  if (messageNumber == NotifyIcon::kLeftButtonDown) {
    ShowPanel();
  } else if (messageNumber == NotifyIcon::kRightButtonDown) {
    Menu.popUpAtCursor();
  }
}

void tray::ShowPanel() {
  // Loaded or brought forward, the panel takes the keyboard focus: without a
  // window manager that gives it, keys and a screen reader would find nothing.
  more& panel =
      moreWindow.isLoaded() ? *moreWindow.get() : moreWindow.load(static_cast<PanelHost&>(*this));
  panel.show();
  panel.raise();
  panel.activateWindow();
}

void tray::m_tracks_Click(int16_t Index) {
  // The bounds come from the disc, not from the number of menu items: items
  // 0 to 2 are the title, the artist and a separator, then one line per track,
  // a separator and "Stop Playing".
  const int64_t tracksBeforePlaying = MMControl1.Tracks();
  if (Index > 2 && Index < tracksBeforePlaying + 3) {
    PlayTrack(MMControl1, static_cast<int16_t>(Index - 2), services_.state.walkFailures);
  }
  const int64_t tracksAfterPlaying = MMControl1.Tracks();
  if (Index > tracksAfterPlaying + 3) {
    Shutdown();
  }
}

void tray::deliverIconMessage(int32_t messageNumber) {
  icoTray_MouseMove(0, 0, messageNumber * services_.screen.twipsPerPixelX(), 0);
}
