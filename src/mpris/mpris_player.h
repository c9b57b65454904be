// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/process/desktop_player_control.h"

class MprisPlayerAdaptor;
class MprisPlayerHost;
class QDBusObjectPath;

// The player as the desktop sees it through MPRIS 2: media keys, the lock
// screen, the desktop's player widgets and playerctl. It reads the device, the
// disc's names and the current track through a host of its own
// (mpris_player_host.h), and sends the device the panel's command words. The two D-Bus
// interfaces are thin adaptors over it (mpris_adaptors.h).
class MprisPlayer : public QObject, public DesktopPlayerControl {
  Q_OBJECT

 public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.sonavel";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

  // `quit` ends the program; it runs once the Quit call has been answered.
  MprisPlayer(QDBusConnection bus, MprisPlayerHost& host, std::function<void()> quit);
  ~MprisPlayer() override;

  // Takes the service name, or the per-process name when another copy holds
  // it, once the scan has measured the tracks (at the first tick after it if
  // it is still to come). Without a bus the program says so once and goes on
  // without.
  void discFound() override;
  // Tells the desktop what changed since the last tick, and nothing otherwise;
  // a position that playing cannot have reached since is told as a jump.
  void playbackTicked() noexcept override;
  // Gives the name up. Waits for the bus, but handles no event meanwhile.
  void programEnding() override;
  // The names are read afresh for the next tick or Metadata read.
  void namesChanged() override;

  // The bus name held, empty while none is.
  QString serviceName() const { return serviceName_; }

  // What the properties read.
  QString playbackStatus() const;
  QVariantMap metadata();
  qlonglong positionMicroseconds() const;
  bool canControl() const;
  // The volume of the program's own sound on the sound server, 0.0 to 1.0.
  double volume() const;
  void setVolume(double volume);

  // What the methods do; without a disc, or while the tracks are measured,
  // nothing.
  void play();
  void pause();
  void playPause();
  void stop();
  // On the last track: round to track 1.
  void next();
  void previous();
  // Moves by `offsetUs` within the current track; past its end, to the next
  // track's start.
  void seek(qlonglong offsetUs);
  // Goes to `positionUs` into the current track, if `trackId` names it and the
  // position lies within it.
  void setPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
  void quit();
  // Shows the panel with the keyboard focus in it.
  void raise();

 private:
  // The properties whose changes are announced.
  struct AnnouncedState {
    QString playbackStatus;
    QVariantMap metadata;
    bool canControl = false;
    double volume = 1.0;
  };

  // Where playing stood at a tick, to tell a jump from playing on.
  struct PlayPoint {
    int32_t track = 0;
    int32_t tracks = 0;
    int32_t elapsedMs = 0;
    int32_t trackLengthMs = 0;
    bool playing = false;
    std::chrono::steady_clock::time_point at;
  };

  AnnouncedState readAnnouncedState();
  // The current track's metadata from the catalogue and the device.
  QVariantMap readMetadata(const QString& number, qlonglong lengthMs) const;
  PlayPoint readPlayPoint() const;
  static bool jumped(const PlayPoint& before, const PlayPoint& now);
  // Tells the desktop the position after a jump.
  void announceJump();
  void sendWhenControllable(const char* handlerName, const QString& word);
  void takeServiceName();

  QDBusConnection bus_;
  MprisPlayerHost& host_;
  std::function<void()> quit_;
  QString serviceName_;
  // Start-up found the disc while its scan was still to come.
  bool nameDueAfterTheScan_ = false;
  AnnouncedState announced_;
  // The metadata last read, and the track text and length it was read for.
  QVariantMap metadata_;
  QString metadataTrack_;
  qlonglong metadataLengthMs_ = 0;
  bool metadataRead_ = false;
  PlayPoint played_;
  MprisPlayerAdaptor* playerAdaptor_;
};
