// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "common/found_online.h"
#include "platform/accessibility/spoken_notice.h"
#include "platform/widgets/progress_bar.h"
#include "windows/corner_window_frame.h"

class PanelHost;

// The mini player panel in the lower-right corner, on top: disc title, artist,
// current track with its name, elapsed and total time of the track, a progress
// bar and the buttons prev, next, stop/play, vol. and cd config. It keeps no
// state of its own: every refresh reads the device, the disc id and current
// track that its host keeps, and the catalogue. A click anywhere but on a button closes it.
class more : public CornerWindowFrame {
  Q_OBJECT

 public:
  static constexpr int kTimer1IntervalMs = 500;

  // Loads the window: builds its controls, runs Form_Load and starts Timer1.
  explicit more(PanelHost& host);

  void Form_Load();
  // The refresh. Every step that fails is skipped and the next one runs.
  void Timer1_Timer();
  // prev
  void Command1_Click();
  // next
  void Command2_Click();
  // stop or play
  void Command3_Click();
  // vol.
  void Command4_Click();
  // cd config
  void Command5_Click();

  QLabel Image1;
  QLabel i_title;
  QLabel i_artist;
  QLabel i_track_info;
  QLabel i_times;
  ProgressBar ProgressBar1;
  QPushButton Command1;
  QPushButton Command2;
  QPushButton Command3;
  QPushButton Command4;
  QPushButton Command5;
  QTimer Timer1;

 protected:
  // A press on the window's own background or border.
  void mousePressEvent(QMouseEvent* event) override;
  // A press on a label, the picture, the progress bar or the client area.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // An unloaded panel is hidden at once and deleted later, perhaps after its
  // host has gone: from the moment it is hidden it refreshes no more.
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Escape closes the panel as a click on it does, the menu key pops up the
  // track menu; the buttons pass both on.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Title and artist by the one names rule, with what was found online then.
  void showTitleAndArtist();
  // The click of a control that closes the panel: unloads it, and its timer
  // ends with it.
  void closeByClick(const QString& controlName);

  PanelHost& host_;
  std::optional<FoundOnline> onlineNamesShown_;
  // Speaks the track line, and whether it plays, while the panel is the
  // active window: when the panel opens and when either changes.
  SpokenNotice nowPlaying_;
  QString newsSpoken_;
};
