// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QMoveEvent;
class EditorHost;

// The CD information editor: the user names the disc in the drive, its title,
// its artist and each track. The boxes and the list are the edited data; Save
// writes them to the catalogue under the ID box's text, plays track 1 and has
// its host run the disc scan again so that the menu shows the new names. Selecting
// a track in the list plays it, so the user hears what is being named.
//
// The program loads it on demand and unloads it on Save or when the title bar's close
// button is pressed; closing writes nothing, but for a Save still trying, which
// goes on with the window hidden.
class info : public QWidget {
  Q_OBJECT

 public:
  // Loads the window: builds its controls and runs Form_Load.
  explicit info(EditorHost& host);

  // Centres the window and fills the boxes and the list from the device and
  // the catalogue.
  void Form_Load();
  // A list entry has been selected: shows its number, plays it from its start,
  // shows its length and its name for editing.
  void List1_Click();
  // Update: the selected entry takes the text of the name box.
  void Command3_Click();
  // Save. While another program holds the catalogue the editor says it is
  // saving and tries again (saveRetry_Timer) for about as long as a save waits;
  // then the failure is shown and the editor stays, with the user's edits. The
  // editor closed meanwhile is hidden until the Save is done, and shown again
  // with the failure.
  void Command1_Click();
  void saveRetry_Timer();

  // Tries after the first, kSaveRetryMs apart, each waiting briefly.
  static constexpr int kSaveRetries = 30;
  static constexpr int kSaveRetryMs = 50;

  // Members are declared parents first, so children are destroyed before them.
  QGroupBox Frame2;
  QLabel Label5;
  QLineEdit i_id;
  QLabel Label1;
  QLineEdit i_title;
  QLabel Label2;
  QLineEdit i_artist;
  QGroupBox Frame1;
  QListWidget List1;
  QLabel Label3;
  QLineEdit i_tn;
  QLabel Label4;
  QLineEdit i_tl;
  QLabel Label6;
  QLineEdit i_track;
  QPushButton Command3;
  QPushButton Command1;
  QTimer saveRetry;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Centres the window again, by its outer size, once it has a frame.
  void moveEvent(QMoveEvent* event) override;
  // Escape closes the window as its close button does.
  void keyPressEvent(QKeyEvent* event) override;
  // Mouse presses on the list, to tell a click that selects nothing new, and
  // Enter on the list, which chooses its current entry as a click does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Enter on the list: the current entry is chosen as if clicked.
  void chooseCurrentEntry();
  void centreOnScreen();
  void markEmptyId();
  void clearIdMark();
  void unload();
  // One try at storing what Save took; what follows it when it is done.
  void trySave();
  void endSaving();

  EditorHost& host_;
  // The outer size the window was last centred by, and whether a frame has
  // been seen around it.
  QSize centredOuterSize_;
  bool framed_ = false;
  // The selection changed since the last mouse press on the list: the click
  // that follows has been answered already.
  bool selectionChangedSincePress_ = false;
  QObject* listViewport_ = nullptr;
  // What a Save that is still trying stores, and how many tries are left.
  QString savingSection_;
  std::vector<std::pair<QString, QString>> savingNames_;
  int saveTriesLeft_ = 0;
  // The user closed the window while the Save was trying.
  bool closedWhileSaving_ = false;
};
