// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "fakes/fake_window_host.h"
#include "panel_test_support.h"

using panel_test::clickOn;

// The panel needs nothing of the program but its host: the texts it keeps,
// the device, the names and the actions it asks for.
TEST(PanelWithStandInHostTest, ShowsWhatItsHostKeepsAndAsksItForTheEditorAndItsUnloading) {
  fakes::FakeWindowHost host;
  host.store.values[{QStringLiteral("TEMBRA"), host.discId, QStringLiteral("TITLE")}] =
      QStringLiteral("Blue Train");
  host.store.values[{QStringLiteral("TEMBRA"), host.discId, QStringLiteral(" 2")}] =
      QStringLiteral("Moment's Notice");
  host.fakeDevice.holdOnTrack(2, 65000, true);
  host.trackText = QStringLiteral(" 2");

  more& panel = host.loadPanel();
  panel.show();
  panel.Timer1_Timer();

  EXPECT_EQ(panel.i_title.text(), QStringLiteral("Blue Train"));
  EXPECT_EQ(panel.i_artist.text(), QStringLiteral("Artist"));
  EXPECT_EQ(panel.i_track_info.text(), QStringLiteral(" 2 - Moment's Notice"));
  EXPECT_EQ(panel.i_times.text(), QStringLiteral("01:05/04:12"));

  host.fakeDevice.clearLogs();
  clickOn(panel.Command2);
  clickOn(panel.Command4);
  clickOn(panel.Command5);
  // Stopping the device for the editor is the host's business, not the panel's.
  EXPECT_EQ(host.fakeDevice.commands(), QStringList({"next"}));
  EXPECT_EQ(host.mixer.starts, 1);
  EXPECT_EQ(host.editorOpenings, 1);
  EXPECT_TRUE(host.panel.isLoaded());

  clickOn(panel.i_times);
  EXPECT_FALSE(host.panel.isLoaded());
  EXPECT_FALSE(panel.Timer1.isActive());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The track menu from the keyboard: the menu key or Shift+F10 on any button
// asks the host for it over the panel.
TEST(PanelWithStandInHostTest, MenuKeyAsksForTheTrackMenuOverThePanel) {
  fakes::FakeWindowHost host;
  more& panel = host.loadPanel();
  panel.show();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& each : keys) {
    QKeyEvent press(QEvent::KeyPress, each.key, each.modifiers);
    QApplication::sendEvent(&panel.Command3, &press);
  }
  const QPoint corner = panel.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(host.menuPositions, std::vector<QPoint>({corner, corner}));
  EXPECT_TRUE(host.panel.isLoaded());
}
