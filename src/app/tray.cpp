// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tray.h"

#include <utility>

#include "app/program_state.h"
#include "app/status.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_commands.h"
#include "cdaudio/device/device_error.h"
#include "common/disc_id.h"
#include "platform/accessibility/accessible_interfaces.h"
#include "platform/process/desktop_player_control.h"
#include "platform/process/handler_guard.h"
#include "platform/process/process_exit.h"
#include "platform/tray/notify_icon.h"
#include "platform/tray/program_icon.h"
#include "registry/autoplay_registration.h"

tray::tray(const TrayServices& services)
    : MMControl1(services.device),
      icoTray(this),
      i_id(this),
      track(this),
      Menu(QStringLiteral("m_tracks")),
      services_(services) {
  setObjectName(QStringLiteral("tray"));
  setWindowTitle(QStringLiteral("Tembra"));
  // Never shown, yet on the accessibility bus: a window of the program's
  // name, not a filler named by the caption it never shows.
  SetAccessibleRole(*this, QAccessible::Window);
  setAccessibleName(services.application.title);
  setWindowIcon(ProgramIcon(ProgramIconName::kSonavel));
  icoTray.hide();
  // Hidden, yet on the accessibility bus with the window: named like every control.
  i_id.setAccessibleName(QStringLiteral("Disc ID"));
  track.setAccessibleName(QStringLiteral("Current track"));
  Menu.menu().setAccessibleName(QStringLiteral("Tracks"));
  i_id.setText(QStringLiteral("00000000000"));
  track.setText(QStringLiteral("0"));

  Timer2.setInterval(kTimer2IntervalMs);
  // The scan, and so the first sound, comes 100 ms after the window, not up
  // to 5 ms later as a coarse timer may fire.
  Timer2.setTimerType(Qt::PreciseTimer);
  Timer3.setInterval(kTimer3IntervalMs);
  Timer4.setInterval(kTimer4IntervalMs);
  connect(&Timer2, &QTimer::timeout, this,
          [this] { onTimerTick("Timer2_Timer", Timer2, &tray::Timer2_Timer); });
  connect(&Timer3, &QTimer::timeout, this,
          [this] { onTimerTick("Timer3_Timer", Timer3, &tray::Timer3_Timer); });
  connect(&Timer4, &QTimer::timeout, this,
          [this] { onTimerTick("Timer4_Timer", Timer4, &tray::Timer4_Timer); });
  Menu.setClickReceiver([this](int index) {
    RunHandler("m_tracks_Click", [this, index] { m_tracks_Click(static_cast<int16_t>(index)); });
  });
  Timer2.start();
  Timer3.start();
  Timer4.start();
  DriveReadyTimer.setInterval(kDriveReadyIntervalMs);
  connect(&DriveReadyTimer, &QTimer::timeout, this,
          [this] { RunHandler("DriveReadyTimer_Timer", [this] { DriveReadyTimer_Timer(); }); });
}

tray::~tray() = default;

void tray::Form_Load() {
  // Before anything else: make the program the desktop's player for audio CDs.
  RegisterAutoPlayHandler(services_.registry, services_.application, services_.messageBox);

  // The icon record: its messages come to icoTray as mouse moves.
  TrayIconData = NotifyIconRecord{};
  TrayIconData.hWnd = static_cast<uint32_t>(icoTray.winId());
  TrayIconData.uID = 1;
  TrayIconData.uFlags =
      NotifyIconRecord::kMessageFlag | NotifyIconRecord::kIconFlag | NotifyIconRecord::kTipFlag;
  TrayIconData.uCallbackMessage = kMouseMoveMessage;
  TrayIconData.hIcon = services_.notifyIcon.registerIcon(windowIcon());
  TrayIconData.setTip(QStringLiteral("Sonavel ..."));
  services_.notifyIcon.setReceiver(TrayIconData.hWnd, [this](int32_t messageNumber) {
    RunHandler("icoTray_MouseMove", [this, messageNumber] { deliverIconMessage(messageNumber); });
  });

  // Add the icon; a refusal leaves the program without one and start-up goes on.
  // A tray host that draws menus itself gets the track menu to show.
  services_.notifyIcon.setHostMenu(Menu);
  services_.notifyIcon.Add(TrayIconData);
  iconTipTitle_ = TrayIconData.tipText();

  // The window is never shown and has no task-bar entry.
  hide();

  // Open the device in millisecond format.
  IgnoringFailure([this] { MMControl1.setDeviceType(QStringLiteral("CdAudio")); });
  SendIgnoringFailure(MMControl1, CommandWord::kOpen);
  IgnoringFailure([this] { MMControl1.setTimeFormat(0); });

  // A drive getting its disc ready (a tray just closed, a disc just put in) is
  // no empty drive: start-up goes on once it is ready, or after 20 s. The event
  // loop runs meanwhile, so that the program can be ended as usual.
  if (driveBecomingReady()) {
    driveReadyTries_ = 0;
    DriveReadyTimer.start();
    return;
  }
  continueLoad();
}

bool tray::driveBecomingReady() {
  return IgnoringFailure([this] { return MMControl1.Mode() == CdAudioDevice::kModeBecomingReady; })
      .value_or(false);
}

void tray::DriveReadyTimer_Timer() {
  SendIgnoringFailure(MMControl1, CommandWord::kOpen);
  if (driveBecomingReady() && ++driveReadyTries_ < kDriveReadyTries) {
    return;
  }
  DriveReadyTimer.stop();
  continueLoad();
}

void tray::continueLoad() {
  // The disc length alone decides: a device that cannot tell counts as no disc.
  const int32_t length = IgnoringFailure([this] { return MMControl1.Length(); }).value_or(0);
  if (length == 0) {
    ShowNoDiscNotice();
    Timer2.stop();
    Timer3.stop();
    Timer4.stop();
    endStartup();
    tellStartupOver();
    return;
  }
  i_id.setText(DiscId(length));
  // The scan shows its window when Timer2 first ticks: the window's fonts are
  // loaded in the meantime, while the program waits anyway, rather than in the
  // window's first paint, which the scan and so the first sound wait for.
  QTimer::singleShot(0, this, [this] { status::PreloadFonts(services_.application); });
  if (desktopControl_ != nullptr) {
    desktopControl_->discFound();
  }
  endStartup();
}

void tray::onTimerTick(const char* handlerName, QTimer& timer, void (tray::*handler)()) {
  if (!startupEnded_) {
    if (&timer == &Timer2) {
      scanDueAtStartupEnd_ = true;
    }
    return;
  }
  RunHandler(handlerName, [this, handler] { (this->*handler)(); });
}

void tray::setStartupOver(std::function<void()> over) {
  startupOver_ = std::move(over);
}

void tray::tellStartupOver() {
  if (startupOver_) {
    std::exchange(startupOver_, {})();
  }
}

void tray::endStartup() {
  startupEnded_ = true;
  if (scanDueAtStartupEnd_) {
    // Start-up took longer than the scan's interval: the scan runs as soon as
    // the event loop is back, unless start-up disabled it.
    QTimer::singleShot(0, this, [this] {
      if (Timer2.isActive()) {
        onTimerTick("Timer2_Timer", Timer2, &tray::Timer2_Timer);
      }
    });
  }
}

void tray::Form_Unload() {
  SendIgnoringFailure(MMControl1, CommandWord::kStopCapitalised);
  SendIgnoringFailure(MMControl1, CommandWord::kClose);
  if (desktopControl_ != nullptr) {
    desktopControl_->programEnding();
  }
}

void tray::Shutdown() {
  SendIgnoringFailure(MMControl1, CommandWord::kStop);
  SendIgnoringFailure(MMControl1, CommandWord::kCloseCapitalised);
  services_.notifyIcon.Delete(TrayIconData);
  if (desktopControl_ != nullptr) {
    desktopControl_->programEnding();
  }
  services_.processExit.endProcess(0);
}

void tray::setDesktopPlayerControl(DesktopPlayerControl& control) {
  desktopControl_ = &control;
}

void tray::ShowNoDiscNotice() {
  if (nocdWindow.isLoaded()) {
    return;
  }
  nocdWindow.load(services_.screen, [this] { Shutdown(); }).show();
}

void tray::Timer4_Timer() {}
