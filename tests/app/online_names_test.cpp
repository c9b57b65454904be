// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "catalogue/disc_names.h"
#include "fakes/recording_desktop_player_control.h"
#include "fakes/scripted_background_process.h"
#include "fakes/tray_harness.h"
#include "online/lookup_answer.h"
#include "online/musicbrainz_toc.h"
#include "online/online_disc_lookup.h"

using fakes::TrayHarness;

namespace {

// A disc with nothing saved and no CD-TEXT, a lookup whose helper the test
// ends by hand, and the main window between them.
struct OnlineNamesFixture : testing::Test {
  OnlineNamesFixture() {
    harness.window->setOnlineLookup(lookup);
    harness.window->setDesktopPlayerControl(desktopPlayer);
    harness.window->Form_Load();
    harness.window->Timer2_Timer();
  }

  QString musicBrainzDiscId() {
    const DiscToc toc = *harness.device.TableOfContents();
    std::vector<MusicBrainzToc::DiscTrack> tracks;
    for (int32_t k = 1; k <= toc.trackCount(); ++k) {
      tracks.push_back({toc.track(k).startLsn, true});
    }
    return MusicBrainzDiscId(*MusicBrainzToc::fromDisc(tracks, toc.leadOutLsn()));
  }

  QByteArray answer() {
    LookupAnswer found;
    found.outcome = LookupAnswer::Outcome::Found;
    found.discId = musicBrainzDiscId();
    found.checkedAtSeconds = 1;
    found.title = QStringLiteral("Found Album");
    found.artist = QStringLiteral("Found Artist");
    found.trackTitles = {QStringLiteral("Found One"), QStringLiteral("Found Two"),
                         QStringLiteral("Found Three")};
    return found.toText();
  }

  QStringList captions() const {
    QStringList result;
    for (int index = 0; index < harness.window->Menu.count(); ++index) {
      result << harness.window->Menu.caption(index);
    }
    return result;
  }

  TrayHarness harness{{7000, 6000, 8000}};
  fakes::RecordingDesktopPlayerControl desktopPlayer;
  QTemporaryDir cacheFolder;
  fakes::ScriptedBackgroundProcess helper;
  QStringList reports;
  OnlineDiscLookup lookup{{true, QStringLiteral("sonavel-lookup"), OnlineCache(cacheFolder.path())},
                          helper,
                          [this](const QString& line) { reports << line; },
                          [] { return int64_t{1}; }};
};

TEST_F(OnlineNamesFixture, AskedOnlyOnceTrack1IsHeardThenNamesTheMenuAtTheNextTick) {
  harness.window->Timer3_Timer();
  EXPECT_EQ(helper.starts, 0) << "asked before the first sound";

  harness.device.advance(200);
  harness.window->Timer3_Timer();
  ASSERT_EQ(helper.starts, 1);

  harness.device.clearLogs();
  const QStringList before = captions();
  EXPECT_EQ(before.at(0), QStringLiteral("Cd Title"));
  helper.end(answer());
  // Nothing changes until the tick.
  EXPECT_EQ(captions(), before);
  desktopPlayer.heard.clear();
  harness.window->Timer3_Timer();
  // The desktop's player hears of the names before the tick it announces.
  EXPECT_EQ(desktopPlayer.heard, QStringList({"namesChanged", "playbackTicked"}));
  EXPECT_EQ(captions(), QStringList({"Found Album", "Found Artist", "-",
                                     " 1  -  Found One  -  00:07", " 2  -  Found Two  -  00:06",
                                     " 3  -  Found Three  -  00:08", "-", "Stop Playing"}));
  // The tool tip follows in the same tick.
  ASSERT_FALSE(harness.notifyIcon.toolTips.empty());
  EXPECT_EQ(harness.notifyIcon.toolTips.back().title, QStringLiteral("Found Album"));
  EXPECT_TRUE(harness.notifyIcon.toolTips.back().text.startsWith(
      QStringLiteral(" 1  -  Found One  -  00:07")));
  // No rescan, no device command: the disc plays on as it did.
  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_EQ(harness.window->statusWindow.get(), nullptr);
  EXPECT_TRUE(harness.device.isPlaying());
  // Nothing was written to the user's catalogue.
  EXPECT_TRUE(harness.store.values.empty());
  EXPECT_TRUE(reports.isEmpty());
}

TEST_F(OnlineNamesFixture, SavedNamesAndTheDiscsOwnComeBeforeThoseFoundOnline) {
  harness.device.advance(200);
  harness.window->Timer3_Timer();
  helper.end(answer());
  harness.window->Timer3_Timer();
  const QString discId = harness.window->i_id.text();
  harness.catalogue.WriteDiscValue(discId, QStringLiteral("TITLE"), QStringLiteral("Saved"));
  DiscText onDisc;
  onDisc.performer = QStringLiteral("On Disc");
  onDisc.trackTitles = {QString(), QStringLiteral("Disc Two")};
  const DiscNames names(harness.catalogue, discId, onDisc);
  EXPECT_EQ(names.title(), QStringLiteral("Saved"));
  EXPECT_EQ(names.artist(), QStringLiteral("On Disc"));
  EXPECT_EQ(names.track(1), QStringLiteral("Found One"));
  EXPECT_EQ(names.track(2), QStringLiteral("Disc Two"));
  EXPECT_EQ(names.track(3), QStringLiteral("Found Three"));
  EXPECT_EQ(names.artistWithoutDefault(), QStringLiteral("On Disc"));
  // Another disc's id sees none of them.
  const DiscNames other(harness.catalogue, QStringLiteral("12345"), DiscText{});
  EXPECT_EQ(other.title(), QStringLiteral("Cd Title"));
  EXPECT_EQ(other.track(1), QStringLiteral("Track:  1"));
}

}  // namespace

namespace {

TEST_F(OnlineNamesFixture, AnOpenPanelShowsNamesThatArriveAtItsNextTick) {
  harness.window->ShowPanel();
  more* panel = harness.window->moreWindow.get();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->i_title.text(), QStringLiteral("Cd Title"));
  harness.device.advance(200);
  harness.window->Timer3_Timer();
  helper.end(answer());
  harness.window->Timer3_Timer();
  panel->Timer1_Timer();
  EXPECT_EQ(panel->i_title.text(), QStringLiteral("Found Album"));
  EXPECT_EQ(panel->i_artist.text(), QStringLiteral("Found Artist"));
  EXPECT_TRUE(panel->i_track_info.text().endsWith(QStringLiteral("Found One")))
      << panel->i_track_info.text().toStdString();
}

TEST_F(OnlineNamesFixture, TheEditorOpensFilledWithThemAndSaveKeepsThemAsTheUsersOwn) {
  harness.device.advance(200);
  harness.window->Timer3_Timer();
  helper.end(answer());
  harness.window->Timer3_Timer();
  harness.window->OpenInfoEditor();
  info* editor = harness.window->infoWindow.get();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->i_title.text(), QStringLiteral("Found Album"));
  EXPECT_EQ(editor->i_artist.text(), QStringLiteral("Found Artist"));
  ASSERT_EQ(editor->List1.count(), 3);
  EXPECT_EQ(editor->List1.item(1)->text(), QStringLiteral("Found Two"));
  EXPECT_TRUE(harness.store.values.empty()) << "written before Save";
  const QString discId = harness.window->i_id.text();
  editor->Command1_Click();
  EXPECT_EQ(harness.catalogue.ReadDiscValue(discId, QStringLiteral("TITLE"), QString()),
            QStringLiteral("Found Album"));
  EXPECT_EQ(harness.catalogue.ReadDiscValue(discId, QStringLiteral("ARTIST"), QString()),
            QStringLiteral("Found Artist"));
  EXPECT_EQ(harness.catalogue.ReadDiscValue(discId, QStringLiteral(" 3"), QString()),
            QStringLiteral("Found Three"));
}

}  // namespace

namespace {

TEST_F(OnlineNamesFixture, ADeviceReadThatFailsInTheLookupsPartLeavesTheRestOfTheTickWhole) {
  harness.device.advance(200);
  harness.device.failRead(fakes::DeviceRead::Position, 1);
  EXPECT_NO_THROW(harness.window->Timer3_Timer());
  EXPECT_EQ(helper.starts, 0);
  harness.window->Timer3_Timer();
  EXPECT_EQ(helper.starts, 1);
}

}  // namespace
