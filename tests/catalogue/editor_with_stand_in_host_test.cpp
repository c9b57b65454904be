// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "fakes/fake_window_host.h"

namespace {

QString stored(fakes::FakeWindowHost& host, const QString& key) {
  return host.store.values[{QStringLiteral("TEMBRA"), host.discId, key}];
}

}  // namespace

// The editor needs nothing of the program but its host: the device, the
// catalogue, a message box under the program's title and two actions.
TEST(EditorWithStandInHostTest, SavesThroughItsHostAndAsksForARescan) {
  fakes::FakeWindowHost host;
  info& editor = host.loadEditor();
  EXPECT_EQ(editor.i_id.text(), host.discId);
  ASSERT_EQ(editor.List1.count(), 3);

  editor.i_title.setText(QStringLiteral("Blue Train"));
  editor.List1.item(1)->setText(QStringLiteral("Moment's Notice"));
  host.fakeDevice.setCurrentTrack(3);
  editor.Command1_Click();

  EXPECT_EQ(stored(host, QStringLiteral("TITLE")), QStringLiteral("Blue Train"));
  EXPECT_EQ(stored(host, QStringLiteral(" 2")), QStringLiteral("Moment's Notice"));
  EXPECT_EQ(host.fakeDevice.currentTrack(), 1);
  EXPECT_TRUE(host.fakeDevice.isPlaying());
  EXPECT_EQ(host.rescans, 1);
  EXPECT_FALSE(host.editor.isLoaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(EditorWithStandInHostTest, AFailedSaveIsShownUnderTheHostsTitleAndTheEditorStays) {
  fakes::FakeWindowHost host;
  info& editor = host.loadEditor();
  host.store.failWrites = true;

  editor.Command1_Click();

  ASSERT_EQ(host.messages.shown.size(), 1);
  EXPECT_EQ(host.messages.shown.front().first, QStringLiteral("Sonavel"));
  EXPECT_EQ(host.rescans, 0);
  EXPECT_TRUE(host.editor.isLoaded());

  editor.close();
  EXPECT_FALSE(host.editor.isLoaded());
  EXPECT_EQ(host.rescans, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
