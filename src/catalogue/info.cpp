// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/info.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QToolTip>
#include <limits>
#include <utility>
#include <vector>

#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"
#include "catalogue/editor_host.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/device_error.h"
#include "cdaudio/navigation/track_navigation.h"
#include "common/disc_id.h"
#include "common/number_text.h"
#include "platform/accessibility/accessible_interfaces.h"
#include "platform/process/handler_guard.h"
#include "platform/screen/centre_on_screen.h"
#include "platform/screen/screen_metrics.h"
#include "platform/widgets/dialog_font.h"
#include "platform/widgets/message_box.h"

namespace {

const QString kSaveCaption = QStringLiteral("Okay (Save)");
const QString kSavingCaption = QStringLiteral("Saving...");
const QString kEmptyIdHint = QStringLiteral("Type an ID: the names are saved under it.");
const QString kEmptyIdMark = QStringLiteral("QLineEdit { border: 2px solid #c00000; }");

// The label names the box beside it: a screen reader says the caption when the
// box has the focus.
void setLabel(QLabel& label, const QString& caption, QWidget& box) {
  label.setText(caption);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setBuddy(&box);
}

// The selected list entry, or none.
QListWidgetItem* SelectedEntry(const QListWidget& list) {
  const QList<QListWidgetItem*> selected = list.selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

}  // namespace

info::info(EditorHost& host)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Frame2(this),
      Label5(&Frame2),
      i_id(&Frame2),
      Label1(&Frame2),
      i_title(&Frame2),
      Label2(&Frame2),
      i_artist(&Frame2),
      Frame1(this),
      List1(&Frame1),
      Label3(&Frame1),
      i_tn(&Frame1),
      Label4(&Frame1),
      i_tl(&Frame1),
      Label6(&Frame1),
      i_track(&Frame1),
      Command3(&Frame1),
      Command1(this),
      host_(host) {
  const ScreenMetrics& screen = host.screen();
  // A plain widget window would read as a filler.
  SetAccessibleRole(*this, QAccessible::Dialog);
  setObjectName(QStringLiteral("info"));
  setWindowTitle(QStringLiteral("Sonavel CD Information Editor"));
  setFont(DialogFont());
  // A fixed size: the window manager offers no resizing and no maximising.
  screen.setClientSizeTwips(*this, 5190, 4635);

  screen.placeTwips(Frame2, 0, 0, 5175, 1335);
  Frame2.setTitle(QStringLiteral("CD Information"));
  screen.placeTwips(Label5, 300, 240, 315, 195);
  setLabel(Label5, QStringLiteral("ID:"), i_id);
  screen.placeTwips(i_id, 720, 180, 3855, 315);
  screen.placeTwips(Label1, 180, 600, 795, 255);
  setLabel(Label1, QStringLiteral("Title:"), i_title);
  screen.placeTwips(i_title, 720, 540, 3855, 315);
  screen.placeTwips(Label2, 180, 960, 975, 195);
  setLabel(Label2, QStringLiteral("Artist:"), i_artist);
  screen.placeTwips(i_artist, 720, 900, 3855, 285);

  screen.placeTwips(Frame1, 0, 1380, 5175, 2955);
  Frame1.setTitle(QStringLiteral("Track Information"));
  screen.placeTwips(List1, 120, 240, 2235, 2595);
  List1.setSortingEnabled(false);
  List1.setSelectionMode(QAbstractItemView::SingleSelection);
  List1.setAccessibleName(QStringLiteral("Tracks"));
  screen.placeTwips(Label3, 2460, 360, 1155, 315);
  setLabel(Label3, QStringLiteral("Track Number:"), i_tn);
  screen.placeTwips(i_tn, 3720, 300, 795, 315);
  i_tn.setReadOnly(true);
  screen.placeTwips(Label4, 2460, 720, 1155, 315);
  setLabel(Label4, QStringLiteral("Track Length:"), i_tl);
  screen.placeTwips(i_tl, 3720, 660, 795, 315);
  i_tl.setReadOnly(true);
  screen.placeTwips(Label6, 2460, 1260, 975, 255);
  setLabel(Label6, QStringLiteral("Track Name:"), i_track);
  screen.placeTwips(i_track, 2460, 1500, 2535, 315);
  screen.placeTwips(Command3, 2460, 1860, 1275, 315);
  Command3.setText(QStringLiteral("<< update"));

  screen.placeTwips(Command1, 0, 4320, 5175, 315);
  Command1.setText(kSaveCaption);
  // Enter presses a button, as Space does.
  Command3.setAutoDefault(true);
  Command1.setAutoDefault(true);

  // A stored name comes back and is saved whole, however long: a text box
  // would otherwise cut it at 32767 characters.
  for (QLineEdit* box : {&i_id, &i_title, &i_artist, &i_track}) {
    box->setMaxLength(std::numeric_limits<int>::max());
  }

  setTabOrder(&List1, &Command1);
  setTabOrder(&Command1, &i_title);
  setTabOrder(&i_title, &i_artist);
  setTabOrder(&i_artist, &i_tn);
  setTabOrder(&i_tn, &i_tl);
  setTabOrder(&i_tl, &i_id);
  setTabOrder(&i_id, &i_track);
  setTabOrder(&i_track, &Command3);

  // Every selection plays its track: a change of selection, by mouse or keys,
  // and a click on the entry already selected, which changes nothing. Not the
  // current row: focusing the list makes its first entry current without
  // selecting it, and that must not play anything.
  listViewport_ = List1.viewport();
  listViewport_->installEventFilter(this);
  List1.installEventFilter(this);
  connect(&List1, &QListWidget::itemSelectionChanged, this, Guarded("info.List1_Click", [this] {
    selectionChangedSincePress_ = true;
    List1_Click();
  }));
  connect(&List1, &QListWidget::itemClicked, this, Guarded("info.List1_Click", [this] {
    if (!selectionChangedSincePress_) {
      List1_Click();
    }
  }));
  connect(&Command3, &QPushButton::clicked, this,
          Guarded("info.Command3_Click", [this] { Command3_Click(); }));
  connect(&Command1, &QPushButton::clicked, this,
          Guarded("info.Command1_Click", [this] { Command1_Click(); }));
  saveRetry.setSingleShot(true);
  saveRetry.setInterval(kSaveRetryMs);
  connect(&saveRetry, &QTimer::timeout, this,
          Guarded("info.saveRetry_Timer", [this] { saveRetry_Timer(); }));
  connect(&i_id, &QLineEdit::textChanged, this, Guarded("info.i_id_Change", [this] {
    if (!i_id.text().isEmpty()) {
      clearIdMark();
    }
  }));

  Form_Load();
  List1.setFocus();
}

void info::Form_Load() {
  CdAudioDevice& device = host_.device();
  const DiscCatalogue& catalogue = host_.catalogue();

  // Centred on the screen.
  centreOnScreen();

  // The disc's ID from its length. A device that cannot tell the length
  // leaves the ID box empty, so that Save asks for an ID instead of writing under a wrong one.
  if (!IgnoringFailure([&] { i_id.setText(DiscId(device.Length())); })) {
    i_id.clear();
  }
  const QString section = i_id.text();

  // Title and artist: saved names, else the disc's own, so that a disc that
  // names itself needs only Save.
  const DiscNames names(catalogue, section, device.CdText());
  i_title.setText(names.titleWithoutDefault());
  i_artist.setText(names.artistWithoutDefault());

  // The track list. A device that cannot tell its track count gives an empty list; title
  // and artist can still be named.
  const int32_t trackCount = IgnoringFailure([&] { return device.Tracks(); }).value_or(0);
  for (int32_t n = 1; n <= trackCount; ++n) {
    List1.addItem(names.track(n));
  }
}

void info::List1_Click() {
  const QListWidgetItem* entry = SelectedEntry(List1);
  if (entry == nullptr) {
    return;
  }
  // The picked track's number.
  i_tn.setText(NumberText(List1.row(entry) + 1));
  // Play it, so the user hears which track is being named.
  PlayTrack(host_.device(), i_tn.text().trimmed().toShort(), host_.walkFailures());
  // Its length. A length the device cannot tell is shown as nothing; the name can still
  // be edited.
  if (!IgnoringFailure([this] { i_tl.setText(FormatTrackTime(host_.device().TrackLength())); })) {
    i_tl.clear();
  }
  // Its name, for editing.
  i_track.setText(entry->text());
}

void info::Command3_Click() {
  QListWidgetItem* entry = SelectedEntry(List1);
  if (entry != nullptr) {
    entry->setText(i_track.text());
  }
}

void info::Command1_Click() {
  if (saveRetry.isActive()) {
    return;  // a Save is still trying
  }
  const QString section = i_id.text();
  // No reader ever asks for an empty section: the names would be lost.
  if (section.isEmpty()) {
    markEmptyId();
    return;
  }

  // Title, artist and every track name under the ID, in one write: a failure
  // stores none of them and leaves the window as it is, so the user can try
  // again and loses nothing.
  std::vector<std::pair<QString, QString>> names{{QStringLiteral("TITLE"), i_title.text()},
                                                 {QStringLiteral("ARTIST"), i_artist.text()}};
  names.reserve(static_cast<size_t>(List1.count()) + 2);
  for (int i = 0; i < List1.count(); ++i) {
    names.emplace_back(NumberText(i + 1), List1.item(i)->text());
  }
  savingSection_ = section;
  savingNames_ = std::move(names);
  saveTriesLeft_ = kSaveRetries;
  trySave();
}

void info::saveRetry_Timer() {
  trySave();
}

void info::trySave() {
  // Another program's lock is waited out between tries, in the event loop,
  // so that the player goes on playing and answering meanwhile.
  const WhenLocked whenLocked = saveTriesLeft_ > 0 ? WhenLocked::kTryLater : WhenLocked::kFail;
  try {
    if (!host_.catalogue().WriteDiscValuesWithoutWaiting(savingSection_, savingNames_,
                                                         whenLocked)) {
      --saveTriesLeft_;
      Command1.setText(kSavingCaption);
      Command1.setEnabled(false);
      saveRetry.start();
      return;
    }
  } catch (const SettingsWriteError& error) {
    endSaving();
    host_.messageBox().showOk(host_.programTitle(), QString::fromStdString(error.what()));
    // Closed while it tried: the window comes back with the user's names, so
    // that nothing typed is lost and the Save can be tried again.
    if (std::exchange(closedWhileSaving_, false)) {
      show();
      raise();
      activateWindow();
    }
    return;
  }
  endSaving();

  // Back to track 1, a scan that rebuilds the menu with the new names, and
  // the window closes.
  PlayTrack(host_.device(), 1, host_.walkFailures());
  host_.rescanDisc();
  unload();
}

void info::endSaving() {
  saveRetry.stop();
  savingNames_.clear();
  Command1.setText(kSaveCaption);
  Command1.setEnabled(true);
}

void info::closeEvent(QCloseEvent* event) {
  event->accept();
  // A Save still trying goes on with the window hidden: it stores the names,
  // or shows the failure and brings the window back.
  if (saveRetry.isActive()) {
    closedWhileSaving_ = true;
    return;
  }
  RunHandler("info.Form_Unload", [this] { unload(); });
}

void info::keyPressEvent(QKeyEvent* event) {
  // Escape leaves as the close button does, writing nothing. The boxes, the
  // list and the buttons pass it on to the window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool info::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &List1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunHandler("info.List1_Click", [this] { chooseCurrentEntry(); });
      return true;
    }
  }
  // The list's viewport as it was built: the filter also hears it while the
  // list is being destroyed.
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      watched == listViewport_) {
    selectionChangedSincePress_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

void info::chooseCurrentEntry() {
  QListWidgetItem* current = List1.currentItem();
  if (current == nullptr) {
    return;
  }
  // As a click: an entry not yet selected is selected, and the selection plays
  // it; the entry already selected plays again.
  if (!current->isSelected()) {
    List1.setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
    return;
  }
  List1_Click();
}

void info::centreOnScreen() {
  // move() places the outer corner. Until the window manager has framed the
  // window, its outer size is its client size; moveEvent centres it again once
  // the frame is known.
  centredOuterSize_ = frameGeometry().size();
  move(CentredOnScreen(host_.screen(), centredOuterSize_));
}

void info::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The first move with a frame around the window comes from the window
  // manager framing it, before the user can have taken hold of the title bar.
  const QSize outer = frameGeometry().size();
  if (framed_ || outer == size()) {
    return;
  }
  framed_ = true;
  if (outer != centredOuterSize_) {
    centreOnScreen();
  }
}

void info::markEmptyId() {
  i_id.setStyleSheet(kEmptyIdMark);
  i_id.setToolTip(kEmptyIdHint);
  i_id.setFocus();
  QToolTip::showText(i_id.mapToGlobal(QPoint(0, i_id.height())), kEmptyIdHint, &i_id);
}

void info::clearIdMark() {
  i_id.setStyleSheet(QString());
  i_id.setToolTip(QString());
}

void info::unload() {
  host_.unloadEditor(*this);
}
