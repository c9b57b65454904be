// SPDX-License-Identifier: GPL-3.0-or-later
// What tray offers the panel and the editor: the device, its two text boxes,
// the catalogue and the other services, and the actions they may ask for.

#include <QScopeGuard>

#include "app/program_state.h"
#include "app/tray.h"

CdAudioDevice& tray::device() {
  return MMControl1;
}

QString tray::discIdText() const {
  return i_id.text();
}

QString tray::currentTrackText() const {
  return track.text();
}

DiscCatalogue& tray::catalogue() {
  return services_.catalogue;
}

const TrackLengths& tray::trackLengths() const {
  return services_.state.trackLengths;
}

const ScreenMetrics& tray::screen() const {
  return services_.screen;
}

VolumeControl& tray::volumeControl() {
  return services_.volumeControl;
}

bool tray::tracksBeingMeasured() const {
  return Timer2.isActive() || scanRunning_;
}

WalkFailureReport& tray::walkFailures() {
  return services_.state.walkFailures;
}

MessageBox& tray::messageBox() {
  return services_.messageBox;
}

QString tray::programTitle() const {
  return services_.application.title;
}

void tray::openInfoEditor() {
  OpenInfoEditor();
}

void tray::rescanDisc() {
  Timer2.start();
}

void tray::unloadPanel() {
  moreWindow.unload();
}

void tray::showPanel() {
  // Not from inside the open track menu, as with the icon's messages.
  if (!busy_) {
    ShowPanel();
  }
}

void tray::popUpTrackMenu(const QPoint& globalPosition) {
  if (busy_) {
    return;
  }
  busy_ = true;
  const auto clearBusy = qScopeGuard([this] { busy_ = false; });
  Menu.popUpAt(globalPosition);
}

void tray::unloadEditor(const info& editor) {
  if (infoWindow.get() == &editor) {
    infoWindow.unload();
    // The keyboard focus goes back to the panel the editor was opened from:
    // without a window manager it would go nowhere.
    if (moreWindow.isLoaded()) {
      moreWindow.get()->activateWindow();
    }
  }
}
