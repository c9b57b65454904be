// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/status.h"
#include "app/tray_services.h"
#include "catalogue/editor_host.h"
#include "catalogue/info.h"
#include "common/disc_text.h"
#include "mpris/mpris_player_host.h"
#include "platform/tray/notify_icon_record.h"
#include "platform/widgets/hidden_text_box.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/window_slot.h"
#include "windows/more.h"
#include "windows/nocd.h"
#include "windows/panel_host.h"

class DiscNames;
class CdAudioDevice;
class DesktopPlayerControl;
class OnlineDiscLookup;

// The hidden main window. It is never shown: it holds the tray icon, the CD
// audio device MMControl1, the track menu and the timers that drive the
// program. Start-up is Form_Load; the program ends through Shutdown, or through
// Form_Unload when the system closes the window. The panel and the editor see
// it only as their host.
class tray : public QWidget, public PanelHost, public EditorHost, public MprisPlayerHost {
  Q_OBJECT

 public:
  static constexpr int kTimer2IntervalMs = 100;
  // A disc scan that failed is tried again at this pace until one succeeds.
  static constexpr int kTimer2RetryIntervalMs = 1000;
  static constexpr int kTimer3IntervalMs = 100;
  static constexpr int kTimer4IntervalMs = 1500;
  // Monitor ticks between reads of a catalogue that was found locked.
  static constexpr int kLockedCatalogueTicks = 5;
  // Start-up asks a drive that is getting its disc ready again at this pace,
  // for at most 20 s.
  static constexpr int kDriveReadyIntervalMs = 250;
  static constexpr int kDriveReadyTries = 80;
  static constexpr uint32_t kMouseMoveMessage = 512;

  // Creates the window with its design settings. The three timers are enabled
  // from here on, but no tick is handled before Form_Load has ended: a scan
  // that fell due meanwhile runs as soon as it has.
  explicit tray(const TrayServices& services);
  ~tray() override;

  void Form_Load();
  void Form_Unload();
  // Ends the process: stops and closes the device, deletes the icon, exits.
  void Shutdown();

  // The desktop's media keys and player widgets: told when start-up finds a
  // disc, at every playback monitor tick and when the program ends.
  void setDesktopPlayerControl(DesktopPlayerControl& control);
  // Names found online: told of each disc the scan finds, asked once track 1
  // has been heard, and followed at every playback monitor tick.
  void setOnlineLookup(OnlineDiscLookup& lookup);
  // Called once, when start-up is over: once the first scan of the disc has
  // read its names, before track 1 plays, or at once when start-up finds none.
  void setStartupOver(std::function<void()> over);

  // Shows the no-disc notice; a notice already shown stays as it is.
  void ShowNoDiscNotice();

  // The panel's cd config action: stops the device and shows the CD
  // information editor, loading it unless it is open already.
  void OpenInfoEditor();

  // An icon message: X is the mouse message number in twips. A left press
  // shows the panel, a right press pops up the track menu.
  void icoTray_MouseMove(int Button, int Shift, double X, double Y);
  // Shows the panel, not modal; a panel already open is only brought forward.
  void ShowPanel();
  // A track menu item was chosen: plays its track, or ends the program.
  void m_tracks_Click(int16_t Index);
  // The disc scan, once each time Timer2 is enabled. A scan that fails leaves
  // Timer2 enabled at a slower pace and is reported once until one succeeds.
  void Timer2_Timer();
  // The playback monitor, every 100 ms.
  void Timer3_Timer();
  // Part of the monitor's tick: names the current track to the sound server,
  // pauses for the server's request (a phone call) and plays on at its end if
  // it played before.
  void FollowSoundServer();
  // Brings the icon's tool tip in line with the disc title, the current
  // track's menu line and whether it plays; tells the icon only of a change.
  void UpdateIconTip();
  void Timer4_Timer();
  // While start-up waits for a drive that is getting its disc ready: opens
  // the device again, and goes on with start-up once the drive is ready or
  // after kDriveReadyTries ticks.
  void DriveReadyTimer_Timer();

  CdAudioDevice& MMControl1;
  QWidget icoTray;
  HiddenTextBox i_id;
  HiddenTextBox track;
  QTimer Timer2;
  QTimer Timer3;
  QTimer Timer4;
  // Paces the wait for a drive that is getting its disc ready at start-up.
  QTimer DriveReadyTimer;
  PopupMenu Menu;
  NotifyIconRecord TrayIconData;
  WindowSlot<nocd> nocdWindow;
  WindowSlot<status> statusWindow;
  WindowSlot<more> moreWindow;
  WindowSlot<info> infoWindow;

  TrayServices& services() { return services_; }
  bool busy() const { return busy_; }

 private:
  // What the panel and the editor ask of it.
  CdAudioDevice& device() override;
  QString discIdText() const override;
  QString currentTrackText() const override;
  DiscCatalogue& catalogue() override;
  const TrackLengths& trackLengths() const override;
  bool tracksBeingMeasured() const override;
  const ScreenMetrics& screen() const override;
  VolumeControl& volumeControl() override;
  WalkFailureReport& walkFailures() override;
  MessageBox& messageBox() override;
  QString programTitle() const override;
  void openInfoEditor() override;
  void rescanDisc() override;
  void unloadPanel() override;
  void showPanel() override;
  void popUpTrackMenu(const QPoint& globalPosition) override;
  void unloadEditor(const info& editor) override;

  void deliverIconMessage(int32_t messageNumber);
  // A timer's tick as the timer delivers it: held back until start-up has ended.
  void onTimerTick(const char* handlerName, QTimer& timer, void (tray::*handler)());
  void endStartup();
  void tellStartupOver();
  // Start-up from the disc length on, once the drive has its disc ready.
  void continueLoad();
  // Whether the device's drive is still getting its disc ready.
  bool driveBecomingReady();
  // The steps of the disc scan; Timer2_Timer paces and reports its failures.
  void scanDiscAndBuildMenu();
  // Track k's menu line: its number, its name and its length.
  static QString trackMenuLine(int32_t k, const QString& name, int32_t lengthMs);
  // Tells the online lookup of the disc in the drive (reading the cache), and
  // hands what it has found to the catalogue.
  void tellOnlineLookupOfDisc();
  // The monitor tick's part: starts the lookup once track 1 has been heard,
  // and writes names that have arrived into the menu's lines.
  void FollowOnlineLookup();
  // The monitor tick's part: while the names were read from a catalogue that
  // another program held, they are read again now and then, and written into
  // the menu's lines once the catalogue answers.
  void FollowLockedCatalogue();
  // Writes the title, artist and track lines of the menu from `names`, and
  // tells the desktop's player widgets.
  void writeNameLines(const DiscNames& names, int32_t trackCount);
  // What the name lines are written from: the disc's track count and its
  // CD-TEXT, nullopt while the device does not answer (a later tick tries).
  struct DiscForNames {
    int32_t trackCount = 0;
    DiscText onDisc;
  };
  std::optional<DiscForNames> readDiscForNames();

  TrayServices services_;
  bool busy_ = false;
  // Form_Load runs a nested event loop while the registration's message box
  // is open; ticks that come meanwhile must not reach a device not yet opened.
  bool startupEnded_ = false;
  bool scanDueAtStartupEnd_ = false;
  int driveReadyTries_ = 0;
  std::function<void()> startupOver_;  // until called
  // A scan is measuring the disc, or waiting for its window to be shown.
  bool scanRunning_ = false;
  // A scan has failed and none has succeeded since: further failures are quiet.
  bool scanFailing_ = false;
  DesktopPlayerControl* desktopControl_ = nullptr;
  // The sound server asked for a pause while the disc played, and has not
  // asked to play on yet.
  bool pausedForServer_ = false;
  // The track the sound server was last told of.
  QString soundNamedTrack_;
  OnlineDiscLookup* onlineLookup_ = nullptr;
  // The lookup's generation the catalogue and the menu last took.
  uint64_t onlineGenerationTaken_ = 0;
  // The menu's names are the defaults of a catalogue found locked; the ticks
  // counted towards the next read.
  bool namesWaitForTheCatalogue_ = false;
  int ticksUntilCatalogueRead_ = 0;
  // The tool tip the icon was last given.
  QString iconTipTitle_;
  QString iconTipText_;
};
