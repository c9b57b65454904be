// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "common/number_text.h"
#include "fakes/tray_harness.h"
#include "windows/more.h"

namespace panel_test {

// A tray after start-up on a disc whose lengths the scan has stored, with its
// timers stopped: the tests call the handlers themselves.
struct PanelRig {
  explicit PanelRig(std::vector<int32_t> trackLengthsMs = {60000, 252000, 40000})
      : harness(trackLengthsMs) {
    harness.window->Form_Load();
    harness.window->Timer2.stop();
    harness.window->Timer3.stop();
    harness.window->Timer4.stop();
    for (size_t k = 1; k <= trackLengthsMs.size(); ++k) {
      harness.state.trackLengths.set(static_cast<int>(k), trackLengthsMs[k - 1]);
    }
  }

  ~PanelRig() {
    harness.window->moreWindow.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  more& showPanel() {
    harness.window->ShowPanel();
    return *harness.window->moreWindow.get();
  }

  // The device `intoTrack` ms into `track` with Track held there, and tray's
  // track box as the playback monitor writes it.
  void standOn(int32_t track, int32_t intoTrack, bool playing) {
    harness.device.holdOnTrack(track, intoTrack, playing);
    harness.device.clearLogs();
    harness.window->track.setText(NumberText(track));
  }

  void storeDiscValue(const QString& key, const QString& value) {
    harness.store.values[{QStringLiteral("TEMBRA"), harness.window->i_id.text(), key}] = value;
  }

  fakes::TrayHarness harness;
};

// A left click as the user makes it: press and release in the middle.
inline void clickOn(QWidget& widget) {
  const QPointF centre = QRectF(widget.rect()).center();
  const QPointF global = widget.mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

}  // namespace panel_test
