// SPDX-License-Identifier: GPL-3.0-or-later
// The icon's tool tip: what the disc is, which track line is current and
// whether it plays, as the menu and the device show them.

#include "app/tray.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/device_error.h"
#include "platform/tray/notify_icon.h"

void tray::UpdateIconTip() {
  // Until the scan has written the menu there is nothing to tell but the name.
  if (Menu.count() < 4) {
    return;
  }
  QString trackLine;
  bool playing = false;
  const bool told = IgnoringFailure([&] {
    const int32_t current = MMControl1.Track();
    if (current >= 1 && current + 2 < Menu.count() && !Menu.isSeparator(current + 2)) {
      trackLine = Menu.caption(current + 2);
    }
    playing = MMControl1.Mode() == CdAudioDevice::kModePlaying;
  });
  // A device that cannot tell leaves the tip as it was.
  if (!told) {
    return;
  }
  const QString title = Menu.caption(0);
  const QString state = playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
  const QString text = trackLine.isEmpty() ? state : trackLine + QLatin1Char('\n') + state;
  if (title == iconTipTitle_ && text == iconTipText_) {
    return;
  }
  iconTipTitle_ = title;
  iconTipText_ = text;
  services_.notifyIcon.setToolTip(TrayIconData, title, text);
}
