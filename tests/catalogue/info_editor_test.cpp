// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <map>
#include <tuple>

#include "catalogue/info.h"
#include "common/number_text.h"
#include "fakes/accessible_reading.h"
#include "fakes/tray_harness.h"
#include "platform/screen/centre_on_screen.h"
#include "support/child_process.h"

// Readable failure messages for texts and stored values.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using fakes::DeviceRead;
using fakes::TrayHarness;

namespace {

using StoredValues = std::map<std::tuple<QString, QString, QString>, QString>;

// A disc of three tracks: 01:01, 02:03 and 00:10; its id is " 194455".
const std::vector<int32_t> kThreeTracks = {61000, 123456, 9999};
const QString kDiscId = QStringLiteral(" 194455");

StoredValues Section(const QString& section, const std::map<QString, QString>& keysAndValues) {
  StoredValues values;
  for (const auto& [key, value] : keysAndValues) {
    values[{QStringLiteral("TEMBRA"), section, key}] = value;
  }
  return values;
}

// A left click on entry `row`, press and release, as the mouse gives it.
void ClickEntry(QListWidget& list, int row) {
  const QPoint at = list.visualItemRect(list.item(row)).center();
  const QPoint global = list.viewport()->mapToGlobal(at);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &event);
  }
}

// A key pressed where the keyboard focus would be; the key goes on to the
// window if the control leaves it.
void PressKey(QWidget& control, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&control, &press);
}

QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) {
    entries << list.item(i)->text();
  }
  return entries;
}

// A started tray whose disc scan has run once, as when the user first reaches
// the panel.
class InfoEditorTest : public ::testing::Test {
 protected:
  explicit InfoEditorTest(std::vector<int32_t> trackLengths = kThreeTracks)
      : harness(std::move(trackLengths)) {
    harness.window->Form_Load();
    if (harness.device.hasDisc()) {
      harness.window->Timer2_Timer();
    }
    harness.device.clearLogs();
  }

  ~InfoEditorTest() override {
    harness.window.reset();
    // Windows unloaded during the test are deleted once control is back in
    // the event loop; there is none here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The panel's cd config button.
  info& open() {
    harness.window->OpenInfoEditor();
    return *harness.window->infoWindow.get();
  }

  bool editorLoaded() const { return harness.window->infoWindow.isLoaded(); }

  TrayHarness harness;
};

class InfoEditorNoDiscTest : public InfoEditorTest {
 protected:
  InfoEditorNoDiscTest() : InfoEditorTest({}) {}
};

TEST_F(InfoEditorTest, OpeningStopsTheDeviceAndLoadsTheDiscFreshWithNothingSelected) {
  harness.device.setPlaying(true);
  harness.window->i_id.setText(QStringLiteral(" 777"));  // never consulted by the editor
  harness.store.values = Section(kDiscId, {{"TITLE", "Blue Train"},
                                           {" 2", "Moment's Notice"},
                                           {"2", "under the digit alone"},
                                           {" 4", "above the track count"}});
  harness.store.values[{"TEMBRA", "194455", "ARTIST"}] = "without the leading blank";

  info& editor = open();

  EXPECT_TRUE(harness.state.MenuBuilt);
  EXPECT_EQ(harness.device.commands(), QStringList({"Stop"}));
  EXPECT_FALSE(harness.device.isPlaying());
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("Sonavel CD Information Editor"));
  EXPECT_EQ(editor.i_id.text(), kDiscId);
  EXPECT_EQ(editor.i_title.text(), QStringLiteral("Blue Train"));
  EXPECT_EQ(editor.i_artist.text(), QString());
  EXPECT_EQ(Entries(editor.List1), QStringList({"Track:  1", "Moment's Notice", "Track:  3"}));
  EXPECT_EQ(editor.focusWidget(), &editor.List1);
  // Focus coming into the list makes its first entry current, but selects
  // and plays nothing.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&editor.List1, &focusIn);
  EXPECT_TRUE(editor.List1.selectedItems().isEmpty());
  EXPECT_EQ(harness.device.commands(), QStringList({"Stop"}));
  EXPECT_EQ(editor.i_tn.text(), QString());
  EXPECT_EQ(editor.i_tl.text(), QString());
  EXPECT_EQ(editor.i_track.text(), QString());
}

struct SelectionStep {
  int row;
  int32_t playedForMs;  // how long the previous track played before the click
  QString trackNumber;
  QString length;
  QString name;
  QStringList commands;
};

TEST_F(InfoEditorTest, EachSelectionPlaysItsTrackFromTheStartAndShowsIt) {
  harness.store.values = Section(kDiscId, {{" 3", "Locomotion"}});
  info& editor = open();
  harness.device.clearLogs();

  const SelectionStep steps[] = {
      {2, 0, " 3", "00:10", "Locomotion", {"Stop", "next", "next", "play"}},
      {0, 4000, " 1", "01:01", "Track:  1", {"Stop", "prev", "prev", "play"}},
      {1, 30000, " 2", "02:03", "Track:  2", {"Stop", "next", "play"}},
  };
  for (const SelectionStep& step : steps) {
    SCOPED_TRACE(step.row);
    harness.device.advance(step.playedForMs);
    harness.device.clearLogs();

    editor.List1.setCurrentRow(step.row);

    EXPECT_EQ(harness.device.commands(), step.commands);
    EXPECT_EQ(harness.device.currentTrack(), step.row + 1);
    EXPECT_EQ(harness.device.position(), harness.device.trackStart(step.row + 1));
    EXPECT_TRUE(harness.device.isPlaying());
    EXPECT_EQ(editor.i_tn.text(), step.trackNumber);
    EXPECT_EQ(editor.i_tl.text(), step.length);
    EXPECT_EQ(editor.i_track.text(), step.name);
  }
  EXPECT_EQ(harness.store.values, Section(kDiscId, {{" 3", "Locomotion"}}));
}

TEST_F(InfoEditorTest, EveryClickPlaysItsTrackFromTheStartAlsoOnTheSelectedEntry) {
  info& editor = open();

  const SelectionStep clicks[] = {
      {2, 0, " 3", "00:10", "Track:  3", {"Stop", "next", "next", "play"}},
      {2, 4000, " 3", "00:10", "Track:  3", {"Stop", "prev", "next", "play"}},
      {0, 2000, " 1", "01:01", "Track:  1", {"Stop", "prev", "prev", "play"}},
      {0, 30000, " 1", "01:01", "Track:  1", {"Stop", "prev", "play"}},
  };
  for (const SelectionStep& click : clicks) {
    SCOPED_TRACE(click.row);
    harness.device.advance(click.playedForMs);
    harness.device.clearLogs();

    ClickEntry(editor.List1, click.row);

    EXPECT_EQ(harness.device.commands(), click.commands);
    EXPECT_EQ(harness.device.position(), harness.device.trackStart(click.row + 1));
    EXPECT_TRUE(harness.device.isPlaying());
    EXPECT_EQ(editor.i_tn.text(), click.trackNumber);
    EXPECT_EQ(editor.i_tl.text(), click.length);
    EXPECT_EQ(editor.i_track.text(), click.name);
  }
}

TEST_F(InfoEditorTest, NamesAreShownAndSavedExactlyAsStored) {
  // Longer than a text box takes by default (32767 characters).
  const QString longTitle(40000, QLatin1Char('t'));
  const StoredValues stored = Section(kDiscId, {{"TITLE", longTitle},
                                                {"ARTIST", "<i>Sam</i> & Dave"},
                                                {" 1", "Rock & Roll"},
                                                {" 2", "Tab\there"},
                                                {" 3", "Two\r\nlines"}});
  harness.store.values = stored;
  info& editor = open();

  EXPECT_EQ(editor.i_title.text().size(), longTitle.size());
  EXPECT_TRUE(editor.i_title.text() == longTitle);
  EXPECT_EQ(editor.i_artist.text(), QStringLiteral("<i>Sam</i> & Dave"));
  EXPECT_EQ(Entries(editor.List1), QStringList({"Rock & Roll", "Tab\there", "Two\r\nlines"}));
  for (int row = 0; row < 3; ++row) {
    editor.List1.setCurrentRow(row);
    EXPECT_EQ(editor.i_track.text(), editor.List1.item(row)->text());
    editor.Command3_Click();
  }

  editor.Command1_Click();

  EXPECT_EQ(harness.store.values, stored);
}

struct UpdateCase {
  const char* name;
  int selectedRow;  // -1: nothing selected
  QStringList entriesAfter;
};

TEST_F(InfoEditorTest, UpdateChangesOnlyTheSelectedEntry) {
  const UpdateCase cases[] = {
      {"second entry selected", 1, {"Track:  1", "Lazy Bird", "Track:  3"}},
      {"nothing selected", -1, {"Track:  1", "Track:  2", "Track:  3"}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    harness.window->infoWindow.unload();
    info& editor = open();
    if (c.selectedRow >= 0) {
      editor.List1.setCurrentRow(c.selectedRow);
    }
    const QString numberShown = editor.i_tn.text();
    const QString lengthShown = editor.i_tl.text();
    editor.i_track.setText(QStringLiteral("Lazy Bird"));
    harness.device.clearLogs();

    editor.Command3.click();

    EXPECT_EQ(Entries(editor.List1), c.entriesAfter);
    EXPECT_EQ(editor.i_tn.text(), numberShown);
    EXPECT_EQ(editor.i_tl.text(), lengthShown);
    EXPECT_EQ(editor.i_track.text(), QStringLiteral("Lazy Bird"));
    EXPECT_TRUE(harness.device.commands().isEmpty());
    EXPECT_TRUE(harness.store.values.empty());
  }
}

struct SaveCase {
  const char* name;
  StoredValues storedBefore;
  std::function<void(info&)> edit;
  StoredValues storedAfter;
  QString menuTitle;      // the track menu's item 0 after the scan that follows
  QString menuTrackLine;  // track 2's menu line after that scan
};

TEST_F(InfoEditorTest, SaveWritesUnderTheIdBoxAndRebuildsTheMenu) {
  const StoredValues otherDisc =
      Section(QStringLiteral(" 5000"), {{"TITLE", "Old"}, {" 3", "Old 3"}, {" 4", "Old 4"}});
  StoredValues otherDiscOverwritten = otherDisc;
  for (const auto& [key, value] : Section(QStringLiteral(" 5000"), {{"TITLE", ""},
                                                                    {"ARTIST", ""},
                                                                    {" 1", "Track:  1"},
                                                                    {" 2", "Track:  2"},
                                                                    {" 3", "Track:  3"}})) {
    otherDiscOverwritten[key] = value;
  }
  const SaveCase cases[] = {
      {"nothing stored, nothing changed",
       {},
       [](info&) {},
       Section(kDiscId, {{"TITLE", ""},
                         {"ARTIST", ""},
                         {" 1", "Track:  1"},
                         {" 2", "Track:  2"},
                         {" 3", "Track:  3"}}),
       "",
       " 2  -  Track:  2  -  02:03"},
      {"names edited",
       {},
       [](info& editor) {
         editor.i_title.setText(QStringLiteral("Blue Train"));
         editor.i_artist.setText(QStringLiteral("John Coltrane"));
         editor.List1.setCurrentRow(1);
         editor.i_track.setText(QStringLiteral("Moment's Notice"));
         editor.Command3.click();
       },
       Section(kDiscId, {{"TITLE", "Blue Train"},
                         {"ARTIST", "John Coltrane"},
                         {" 1", "Track:  1"},
                         {" 2", "Moment's Notice"},
                         {" 3", "Track:  3"}}),
       "Blue Train",
       " 2  -  Moment's Notice  -  02:03"},
      {"another disc's id typed", otherDisc,
       [](info& editor) { editor.i_id.setText(QStringLiteral(" 5000")); }, otherDiscOverwritten,
       "Cd Title", " 2  -  Track:  2  -  02:03"},
      {"leading blank removed",
       {},
       [](info& editor) { editor.i_id.setText(QStringLiteral("194455")); },
       Section(QStringLiteral("194455"), {{"TITLE", ""},
                                          {"ARTIST", ""},
                                          {" 1", "Track:  1"},
                                          {" 2", "Track:  2"},
                                          {" 3", "Track:  3"}}),
       "Cd Title",
       " 2  -  Track:  2  -  02:03"},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    harness.store.values = c.storedBefore;
    info& editor = open();
    c.edit(editor);
    harness.device.setCurrentTrack(3);
    harness.device.clearLogs();

    editor.Command1.click();

    EXPECT_EQ(harness.store.values, c.storedAfter);
    EXPECT_EQ(harness.device.commands(), QStringList({"Stop", "prev", "prev", "play"}));
    EXPECT_TRUE(harness.window->Timer2.isActive());
    EXPECT_FALSE(editorLoaded());
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(harness.state.MenuBuilt);
    EXPECT_EQ(harness.window->i_id.text(), kDiscId);

    harness.window->Timer2_Timer();  // Timer2's tick
    EXPECT_EQ(harness.window->Menu.count(), 8);
    EXPECT_EQ(harness.window->Menu.caption(0), c.menuTitle);
    EXPECT_EQ(harness.window->Menu.caption(4), c.menuTrackLine);
  }
}

TEST_F(InfoEditorTest, ClosingWritesNothingAndLeavesTheDevicePlaying) {
  info& editor = open();
  editor.i_title.setText(QStringLiteral("Not Saved"));
  editor.List1.setCurrentRow(1);
  editor.i_track.setText(QStringLiteral("Not Saved Either"));
  editor.Command3.click();
  harness.device.clearLogs();

  editor.close();

  EXPECT_FALSE(editorLoaded());
  EXPECT_TRUE(harness.store.values.empty());
  EXPECT_FALSE(harness.window->Timer2.isActive());
  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_TRUE(harness.device.isPlaying());
  EXPECT_EQ(harness.device.currentTrack(), 2);
  EXPECT_TRUE(harness.state.MenuBuilt);

  info& reopened = open();
  EXPECT_EQ(reopened.i_title.text(), QString());
  EXPECT_EQ(Entries(reopened.List1), QStringList({"Track:  1", "Track:  2", "Track:  3"}));
}

TEST_F(InfoEditorTest, OpeningAgainStopsTheDeviceAndKeepsTheUnsavedEdits) {
  info& editor = open();
  editor.i_title.setText(QStringLiteral("Half Typed"));
  editor.List1.setCurrentRow(2);
  editor.i_track.setText(QStringLiteral("Lazy"));
  editor.Command3.click();
  harness.device.clearLogs();

  info& again = open();

  EXPECT_EQ(&again, &editor);
  EXPECT_EQ(harness.device.commands(), QStringList({"Stop"}));
  EXPECT_FALSE(harness.device.isPlaying());
  EXPECT_TRUE(again.isVisible());
  EXPECT_EQ(again.i_title.text(), QStringLiteral("Half Typed"));
  EXPECT_EQ(Entries(again.List1), QStringList({"Track:  1", "Track:  2", "Lazy"}));
  EXPECT_EQ(again.List1.currentRow(), 2);
  EXPECT_TRUE(harness.store.values.empty());
}

TEST_F(InfoEditorNoDiscTest, EmptyTrackListSavesTitleAndArtistOnly) {
  info& editor = open();
  EXPECT_EQ(editor.i_id.text(), QStringLiteral(" 0"));
  EXPECT_EQ(editor.List1.count(), 0);
  editor.i_title.setText(QStringLiteral("Nothing"));

  editor.Command1.click();

  EXPECT_EQ(harness.store.values,
            Section(QStringLiteral(" 0"), {{"TITLE", "Nothing"}, {"ARTIST", ""}}));
  EXPECT_FALSE(editorLoaded());
}

TEST_F(InfoEditorTest, EmptyIdBoxIsMarkedAndNothingIsWrittenUntilAnIdIsTyped) {
  info& editor = open();
  editor.i_title.setText(QStringLiteral("Kept"));
  editor.i_id.clear();
  harness.device.clearLogs();

  editor.Command1.click();

  EXPECT_TRUE(harness.store.values.empty());
  EXPECT_TRUE(editorLoaded());
  EXPECT_EQ(editor.focusWidget(), &editor.i_id);
  EXPECT_FALSE(editor.i_id.toolTip().isEmpty());
  EXPECT_EQ(editor.i_title.text(), QStringLiteral("Kept"));
  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_FALSE(harness.window->Timer2.isActive());
  EXPECT_TRUE(harness.messageBox.shown.isEmpty());

  editor.i_id.setText(kDiscId);
  EXPECT_TRUE(editor.i_id.toolTip().isEmpty());
  editor.Command1.click();
  EXPECT_EQ(harness.store.values.size(), 5u);
  EXPECT_FALSE(editorLoaded());
}

TEST_F(InfoEditorTest, FailedWriteIsReportedAndTheEditsStayForAnotherTry) {
  info& editor = open();
  editor.i_title.setText(QStringLiteral("Giant Steps"));
  editor.List1.setCurrentRow(0);
  editor.i_track.setText(QStringLiteral("Giant Steps"));
  editor.Command3.click();
  harness.store.failWrites = true;
  harness.device.clearLogs();

  editor.Command1.click();

  ASSERT_EQ(harness.messageBox.shown.size(), 1);
  EXPECT_EQ(harness.messageBox.shown[0].first, QStringLiteral("Sonavel"));
  EXPECT_EQ(harness.messageBox.shown[0].second,
            QStringLiteral("the settings store cannot be written"));
  EXPECT_TRUE(editorLoaded());
  EXPECT_EQ(editor.i_title.text(), QStringLiteral("Giant Steps"));
  EXPECT_EQ(editor.List1.item(0)->text(), QStringLiteral("Giant Steps"));
  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_FALSE(harness.window->Timer2.isActive());

  harness.store.failWrites = false;
  editor.Command1.click();
  const StoredValues saved = harness.store.values;
  EXPECT_EQ(saved.at({"TEMBRA", kDiscId, " 1"}), QStringLiteral("Giant Steps"));
  EXPECT_FALSE(editorLoaded());
}

// Another program holding the catalogue: the Save goes on trying from the
// event loop, the editor says it is saving, and only when the tries are out
// is the failure shown, with the edits still there.
TEST_F(InfoEditorTest, ASaveThatFindsTheCatalogueLockedTriesAgainWithoutHoldingTheProgram) {
  const struct {
    const char* what;
    int lockedTries;
    bool saved;
  } cases[] = {
      {"free", 0, true},
      {"held for three tries", 3, true},
      {"held for the last try", info::kSaveRetries, true},
      {"held past the last try", info::kSaveRetries + 1, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    harness.store.values.clear();
    harness.messageBox.shown.clear();
    harness.store.triesWithoutWaiting = 0;
    info& editor = open();
    editor.i_title.setText(QStringLiteral("Giant Steps"));
    harness.store.lockedTries = each.lockedTries;

    editor.Command1.click();
    int retries = 0;
    while (editorLoaded() && editor.saveRetry.isActive()) {
      EXPECT_EQ(editor.Command1.text(), QStringLiteral("Saving..."));
      EXPECT_FALSE(editor.Command1.isEnabled());
      EXPECT_TRUE(harness.store.values.empty());
      // A second press while it tries stores nothing more.
      editor.Command1_Click();
      editor.saveRetry_Timer();
      ++retries;
    }

    EXPECT_EQ(retries, std::min(each.lockedTries, info::kSaveRetries));
    EXPECT_EQ(harness.store.triesWithoutWaiting, retries + 1);
    EXPECT_EQ(editorLoaded(), !each.saved);
    if (each.saved) {
      EXPECT_EQ(harness.store.values.at({"TEMBRA", kDiscId, "TITLE"}),
                QStringLiteral("Giant Steps"));
      EXPECT_TRUE(harness.messageBox.shown.isEmpty());
      continue;
    }
    EXPECT_TRUE(harness.store.values.empty());
    ASSERT_EQ(harness.messageBox.shown.size(), 1);
    EXPECT_EQ(harness.messageBox.shown[0].second, QStringLiteral("the settings store is locked"));
    EXPECT_EQ(editor.i_title.text(), QStringLiteral("Giant Steps"));
    EXPECT_EQ(editor.Command1.text(), QStringLiteral("Okay (Save)"));
    EXPECT_TRUE(editor.Command1.isEnabled());
    editor.close();
  }
}

// The user typed names, pressed Save while another program held the
// catalogue, and closed the editor while it said "Saving...": the Save goes on
// with the window hidden, and a failure brings the window back with the names.
TEST_F(InfoEditorTest, ClosingWhileTheSaveTriesKeepsTheSaveGoing) {
  const struct {
    const char* what;
    int lockedTries;
    bool saved;
  } cases[] = {
      {"let go after three tries", 3, true},
      {"held past the last try", info::kSaveRetries + 1, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    harness.store.values.clear();
    harness.messageBox.shown.clear();
    info& editor = open();
    editor.show();
    editor.i_title.setText(QStringLiteral("Kind of Blue"));
    editor.List1.setCurrentRow(1);
    editor.i_track.setText(QStringLiteral("Freddie Freeloader"));
    editor.Command3.click();
    harness.store.lockedTries = each.lockedTries;
    harness.window->Timer2.stop();

    editor.Command1.click();
    ASSERT_TRUE(editor.saveRetry.isActive());
    editor.close();
    ASSERT_TRUE(editorLoaded());
    EXPECT_FALSE(editor.isVisible());
    while (editorLoaded() && editor.saveRetry.isActive()) {
      EXPECT_TRUE(harness.store.values.empty());
      editor.saveRetry_Timer();
    }

    if (each.saved) {
      EXPECT_FALSE(editorLoaded());
      EXPECT_EQ(harness.store.values.at({"TEMBRA", kDiscId, "TITLE"}),
                QStringLiteral("Kind of Blue"));
      EXPECT_EQ(harness.store.values.at({"TEMBRA", kDiscId, " 2"}),
                QStringLiteral("Freddie Freeloader"));
      EXPECT_TRUE(harness.messageBox.shown.isEmpty());
      EXPECT_TRUE(harness.window->Timer2.isActive());  // the menu gets the new names
      continue;
    }
    EXPECT_TRUE(harness.store.values.empty());
    ASSERT_EQ(harness.messageBox.shown.size(), 1);
    EXPECT_EQ(harness.messageBox.shown[0].second, QStringLiteral("the settings store is locked"));
    ASSERT_TRUE(editorLoaded());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.i_title.text(), QStringLiteral("Kind of Blue"));
    EXPECT_EQ(Entries(editor.List1), QStringList({"Track:  1", "Freddie Freeloader", "Track:  3"}));
    EXPECT_EQ(editor.Command1.text(), QStringLiteral("Okay (Save)"));
    // Closed now, with no Save trying, it goes as ever, writing nothing.
    editor.close();
    EXPECT_FALSE(editorLoaded());
    EXPECT_TRUE(harness.store.values.empty());
  }
}

TEST_F(InfoEditorTest, ASaveThatFailsPartWayStoresNoneOfIt) {
  const StoredValues before = Section(kDiscId, {{"TITLE", "Old Title"}, {" 1", "Old One"}});
  harness.store.values = before;
  info& editor = open();
  editor.i_title.setText(QStringLiteral("New Title"));
  editor.i_artist.setText(QStringLiteral("New Artist"));
  editor.List1.item(0)->setText(QStringLiteral("New One"));
  editor.List1.item(2)->setText(QStringLiteral("New Three"));
  // Title, artist and track 1 come before track 2 in the save.
  harness.store.failAtKey = QStringLiteral(" 2");

  editor.Command1.click();

  EXPECT_EQ(harness.store.values, before);
  ASSERT_EQ(harness.messageBox.shown.size(), 1);
  EXPECT_EQ(harness.messageBox.shown[0].second,
            QStringLiteral("the settings store cannot be written"));
  EXPECT_TRUE(editorLoaded());
  EXPECT_EQ(Entries(editor.List1), QStringList({"New One", "Track:  2", "New Three"}));
}

TEST_F(InfoEditorTest, DeviceThatCannotTellStillLetsTheUserName) {
  harness.device.failCommand(QStringLiteral("Stop"));
  harness.device.failRead(DeviceRead::Length);
  info& editor = open();

  // Opened all the same, with an empty ID box that Save will ask to fill.
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.i_id.text(), QString());
  EXPECT_EQ(editor.List1.count(), 3);

  harness.device.failRead(DeviceRead::TrackLength);
  editor.List1.setCurrentRow(1);
  EXPECT_EQ(editor.i_tn.text(), QStringLiteral(" 2"));
  EXPECT_EQ(editor.i_tl.text(), QString());
  EXPECT_EQ(editor.i_track.text(), QStringLiteral("Track:  2"));
  EXPECT_TRUE(harness.device.isPlaying());

  harness.window->infoWindow.unload();
  harness.device.failRead(DeviceRead::Tracks);
  info& withoutCount = open();
  EXPECT_EQ(withoutCount.i_id.text(), kDiscId);
  EXPECT_EQ(withoutCount.List1.count(), 0);
}

struct PlacementCase {
  double twipsPerPixel;
  QSize screenPixels;
  QSize clientPixels;
  QPoint outerTopLeft;
};

TEST_F(InfoEditorTest, FixedToolWindowCentredOnTheWholeScreen) {
  // Client 5190 x 4635 twips. At 15 twips a pixel: 346 x 309, top (12000 -
  // 4635) / 2 = 3682.5 twips = 245.5 px, left (19200 - 5190) / 2 = 7005 twips.
  // At 12: 433 x 386 (5196 x 4632 twips), top 3684 twips, left 7002 twips.
  const PlacementCase cases[] = {
      {15.0, {1280, 800}, {346, 309}, {467, 246}},
      {12.0, {1600, 1000}, {433, 386}, {584, 307}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.twipsPerPixel);
    harness.window->infoWindow.unload();
    harness.screen.twipsPerPixel = c.twipsPerPixel;
    harness.screen.screenPixels = c.screenPixels;
    harness.screen.workAreaPixels = c.screenPixels - QSize(0, 30);

    // Loaded but not yet shown: the position loading gave it.
    info& editor = harness.window->infoWindow.load(*harness.window);

    EXPECT_EQ(editor.size(), c.clientPixels);
    EXPECT_EQ(editor.minimumSize(), editor.maximumSize());
    EXPECT_EQ(editor.frameGeometry().topLeft(), c.outerTopLeft);
    EXPECT_EQ(editor.windowType(), Qt::Tool);
    EXPECT_TRUE(editor.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(editor.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(editor.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(editor.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  }
}

TEST_F(InfoEditorTest, CentredAgainByItsOuterSizeOnceItHasAFrame) {
  info& editor = open();
  const QSize client = editor.size();

  // The platform frames the window once it is shown; the events that tell
  // of it are delivered here.
  QCoreApplication::processEvents();

  const QRect outer = editor.frameGeometry();
  ASSERT_NE(outer.size(), client) << "no frame around the window: nothing to test";
  EXPECT_EQ(editor.size(), client);
  EXPECT_EQ(outer.topLeft(), CentredOnScreen(harness.screen, outer.size()));
}

struct ControlPlace {
  const char* name;
  QWidget* control;
  QWidget* holder;
  QRect twips;
};

TEST_F(InfoEditorTest, EveryControlSitsInItsFrameAtItsPlace) {
  info& e = open();
  const ControlPlace places[] = {
      {"Frame2", &e.Frame2, &e, {0, 0, 5175, 1335}},
      {"Label5", &e.Label5, &e.Frame2, {300, 240, 315, 195}},
      {"i_id", &e.i_id, &e.Frame2, {720, 180, 3855, 315}},
      {"Label1", &e.Label1, &e.Frame2, {180, 600, 795, 255}},
      {"i_title", &e.i_title, &e.Frame2, {720, 540, 3855, 315}},
      {"Label2", &e.Label2, &e.Frame2, {180, 960, 975, 195}},
      {"i_artist", &e.i_artist, &e.Frame2, {720, 900, 3855, 285}},
      {"Frame1", &e.Frame1, &e, {0, 1380, 5175, 2955}},
      {"List1", &e.List1, &e.Frame1, {120, 240, 2235, 2595}},
      {"Label3", &e.Label3, &e.Frame1, {2460, 360, 1155, 315}},
      {"i_tn", &e.i_tn, &e.Frame1, {3720, 300, 795, 315}},
      {"Label4", &e.Label4, &e.Frame1, {2460, 720, 1155, 315}},
      {"i_tl", &e.i_tl, &e.Frame1, {3720, 660, 795, 315}},
      {"Label6", &e.Label6, &e.Frame1, {2460, 1260, 975, 255}},
      {"i_track", &e.i_track, &e.Frame1, {2460, 1500, 2535, 315}},
      {"Command3", &e.Command3, &e.Frame1, {2460, 1860, 1275, 315}},
      {"Command1", &e.Command1, &e, {0, 4320, 5175, 315}},
  };
  for (const ControlPlace& place : places) {
    SCOPED_TRACE(place.name);
    EXPECT_EQ(place.control->parentWidget(), place.holder);
    EXPECT_EQ(place.control->geometry(),
              QRect(place.twips.x() / 15, place.twips.y() / 15, place.twips.width() / 15,
                    place.twips.height() / 15));
  }
  EXPECT_EQ(e.Frame2.title(), QStringLiteral("CD Information"));
  EXPECT_EQ(e.Frame1.title(), QStringLiteral("Track Information"));
  EXPECT_EQ(e.Command3.text(), QStringLiteral("<< update"));
  EXPECT_EQ(e.Command1.text(), QStringLiteral("Okay (Save)"));
  EXPECT_TRUE(e.i_tn.isReadOnly());
  EXPECT_TRUE(e.i_tl.isReadOnly());
  EXPECT_FALSE(e.i_id.isReadOnly());
  EXPECT_FALSE(e.List1.isSortingEnabled());

  QList<QWidget*> tabOrder{&e.List1};
  for (QWidget* next = e.List1.nextInFocusChain(); next != &e.List1;
       next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) != 0 && e.isAncestorOf(next)) {
      tabOrder << next;
    }
  }
  const QList<QWidget*> expectedOrder{&e.List1, &e.Command1, &e.i_title, &e.i_artist, &e.i_tn,
                                      &e.i_tl,  &e.i_id,     &e.i_track, &e.Command3};
  EXPECT_EQ(tabOrder, expectedOrder);
}

TEST_F(InfoEditorTest, EveryControlIsNamedForAScreenReaderByTheLabelBesideIt) {
  info& e = open();
  const struct {
    QWidget& control;
    QAccessible::Role role;
    const char* name;
  } controls[] = {
      {e.i_id, QAccessible::EditableText, "ID:"},
      {e.i_title, QAccessible::EditableText, "Title:"},
      {e.i_artist, QAccessible::EditableText, "Artist:"},
      {e.i_tn, QAccessible::EditableText, "Track Number:"},
      {e.i_tl, QAccessible::EditableText, "Track Length:"},
      {e.i_track, QAccessible::EditableText, "Track Name:"},
      {e.List1, QAccessible::List, "Tracks"},
      {e.Command3, QAccessible::Button, "<< update"},
      {e.Command1, QAccessible::Button, "Okay (Save)"},
      {e.Frame2, QAccessible::Grouping, "CD Information"},
      {e.Frame1, QAccessible::Grouping, "Track Information"},
  };
  for (const auto& each : controls) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(fakes::AccessibleRole(each.control), each.role);
    EXPECT_EQ(fakes::AccessibleName(each.control), QString::fromUtf8(each.name));
  }
  EXPECT_EQ(fakes::UnnamedElements(e), QStringList());
  EXPECT_EQ(fakes::AccessibleRole(e), QAccessible::Dialog);
  EXPECT_EQ(fakes::AccessibleName(e), QStringLiteral("Sonavel CD Information Editor"));
}

TEST_F(InfoEditorTest, EnterPressesTheButtonThatHasTheFocus) {
  info& editor = open();
  editor.List1.setCurrentRow(1);
  editor.i_track.setText(QStringLiteral("Renamed"));
  PressKey(editor.Command3, Qt::Key_Return);
  EXPECT_EQ(editor.List1.item(1)->text(), QStringLiteral("Renamed"));

  PressKey(editor.Command1, Qt::Key_Enter);
  const auto saved = harness.store.values.find({"TEMBRA", kDiscId, " 2"});
  ASSERT_NE(saved, harness.store.values.end());
  EXPECT_EQ(saved->second, QStringLiteral("Renamed"));
  EXPECT_FALSE(editorLoaded());
}

// A screen reader that moves the cursor by word to the end of a box asks for
// the word at the box's length. Every request at the end of every box, by
// every kind of segment, is answered: in a child process, so that a hang ends
// the test instead of the run.
TEST_F(InfoEditorTest, EveryTextBoxAnswersAReaderAtItsEnd) {
  info& e = open();
  e.List1.setCurrentRow(1);
  e.i_title.setText(QStringLiteral("Not Saved"));
  e.i_artist.setText(QStringLiteral("The Artist. "));
  std::vector<QAccessibleTextInterface*> boxes;
  for (QLineEdit* box : {&e.i_id, &e.i_title, &e.i_artist, &e.i_tn, &e.i_tl, &e.i_track}) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
    ASSERT_NE(text, nullptr) << box->objectName().toStdString();
    boxes.push_back(text);
  }
  const pid_t child = support::RunInChild([&boxes] {
    for (QAccessibleTextInterface* box : boxes) {
      for (const auto boundary :
           {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
            QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
        int start = 0;
        int end = 0;
        box->textAtOffset(box->characterCount(), boundary, &start, &end);
        box->textBeforeOffset(box->characterCount(), boundary, &start, &end);
        box->textAfterOffset(box->characterCount(), boundary, &start, &end);
      }
    }
    return true;
  });
  ASSERT_EQ(support::WaitForExitWithin(child, std::chrono::seconds(20)), 0)
      << "a request at the end of a box did not answer";

  int start = 0;
  int end = 0;
  EXPECT_EQ(boxes[1]->textAtOffset(9, QAccessible::WordBoundary, &start, &end),
            QStringLiteral("Saved"));
  EXPECT_EQ(std::pair(start, end), std::pair(4, 9));
  EXPECT_EQ(boxes[2]->textAtOffset(12, QAccessible::WordBoundary, &start, &end),
            QStringLiteral("Artist. "));
  EXPECT_EQ(std::pair(start, end), std::pair(4, 12));
  // -2 is where the cursor is: at the end of what was set.
  EXPECT_EQ(boxes[1]->textAtOffset(-2, QAccessible::WordBoundary, &start, &end),
            QStringLiteral("Saved"));
  EXPECT_EQ(boxes[4]->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
            QStringLiteral("02:03"));
}

TEST_F(InfoEditorTest, EnterOnAListEntryPlaysItAsAClickDoes) {
  info& editor = open();
  // Focus coming into the list makes its first entry current, not selected.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&editor.List1, &focusIn);
  harness.device.clearLogs();

  const struct {
    std::vector<Qt::Key> keys;
    int row;
    int32_t playedForMs;
  } steps[] = {
      // The current entry, not yet selected, is selected and played.
      {{Qt::Key_Return}, 0, 0},
      // The selected entry plays again from its start.
      {{Qt::Key_Enter}, 0, 4000},
      {{Qt::Key_Down}, 1, 2000},
      {{Qt::Key_Return}, 1, 3000},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.row);
    harness.device.advance(step.playedForMs);
    harness.device.clearLogs();

    for (const Qt::Key key : step.keys) {
      PressKey(editor.List1, key);
    }

    // Played through the click's path: stopped, stepped to the track, played.
    const QStringList commands = harness.device.commands();
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands.front(), QStringLiteral("Stop"));
    EXPECT_EQ(commands.back(), QStringLiteral("play"));
    EXPECT_EQ(harness.device.position(), harness.device.trackStart(step.row + 1));
    EXPECT_TRUE(harness.device.isPlaying());
    EXPECT_EQ(editor.i_tn.text(), NumberText(step.row + 1));
    EXPECT_EQ(editor.i_track.text(), editor.List1.item(step.row)->text());
  }
  EXPECT_TRUE(harness.store.values.empty());
}

TEST_F(InfoEditorTest, EscapeFromAnyControlClosesAsTheCloseButtonDoes) {
  const std::function<QWidget&(info&)> focused[] = {
      [](info& e) -> QWidget& { return e.List1; },
      [](info& e) -> QWidget& { return e.Command1; },
      [](info& e) -> QWidget& { return e.i_title; },
      [](info& e) -> QWidget& { return e.i_tn; },
      [](info& e) -> QWidget& { return e.i_id; },
      [](info& e) -> QWidget& { return e.i_track; },
      [](info& e) -> QWidget& { return e.Command3; },
  };
  for (const auto& control : focused) {
    info& editor = open();
    editor.i_title.setText(QStringLiteral("Not Saved"));
    editor.List1.setCurrentRow(1);
    harness.device.clearLogs();

    PressKey(control(editor), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_FALSE(editorLoaded());
    EXPECT_TRUE(harness.store.values.empty());
    EXPECT_FALSE(harness.window->Timer2.isActive());
    EXPECT_TRUE(harness.device.commands().isEmpty());
    EXPECT_TRUE(harness.device.isPlaying());
  }
}

}  // namespace

TEST_F(InfoEditorTest, OpensWithTheSavedNamesElseTheDiscsOwnAndStoresNothingUntilSave) {
  const DiscText full{QStringLiteral("Café Müller"),
                      QStringLiteral("Pina"),
                      {QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}};
  const struct {
    const char* name;
    DiscText onDisc;
    StoredValues stored;
    QString title;
    QString artist;
    QStringList entries;
  } cases[] = {
      {"full CD-TEXT", full, {}, "Café Müller", "Pina", {"Eins", "Zwei", "Drei"}},
      {"a title for track 2 only",
       DiscText{{}, {}, {{}, QStringLiteral("Zwei")}},
       {},
       "",
       "",
       {"Track:  1", "Zwei", "Track:  3"}},
      {"saved names win",
       full,
       Section(kDiscId, {{"TITLE", "Saved"}, {"ARTIST", ""}, {" 3", "Saved Three"}}),
       "Saved",
       "",
       {"Eins", "Zwei", "Saved Three"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness.store.values = c.stored;
    harness.device.setDiscText(c.onDisc);

    info& editor = open();

    EXPECT_EQ(editor.i_title.text(), c.title);
    EXPECT_EQ(editor.i_artist.text(), c.artist);
    EXPECT_EQ(Entries(editor.List1), c.entries);
    editor.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(harness.store.values, c.stored);
  }
}

TEST_F(InfoEditorTest, SaveStoresTheDiscsOwnNamesAsShown) {
  harness.device.setDiscText(DiscText{
      QStringLiteral("Café Müller"), QStringLiteral("Pina"), {{}, QStringLiteral("Zwei")}});
  info& editor = open();

  editor.Command1.click();

  EXPECT_EQ(harness.store.values, Section(kDiscId, {{"TITLE", "Café Müller"},
                                                    {"ARTIST", "Pina"},
                                                    {" 1", "Track:  1"},
                                                    {" 2", "Zwei"},
                                                    {" 3", "Track:  3"}}));
}
