// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/mpris_player.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_commands.h"
#include "cdaudio/device/device_error.h"
#include "cdaudio/navigation/track_navigation.h"
#include "common/log_categories.h"
#include "mpris/mpris_adaptors.h"
#include "mpris/mpris_player_host.h"
#include "platform/process/handler_guard.h"

namespace {

constexpr qlonglong kMicrosecondsPerMs = 1000;
// How far the position may be off what playing on since the last tick gives,
// for the GUI thread's and the sound's own unevenness, before it is a jump.
constexpr int64_t kJumpToleranceMs = 250;
const QString kTrackIdPrefix = QStringLiteral("/org/sonavel/track/");

int16_t CurrentTrack(CdAudioDevice& device) {
  const int32_t track = device.Track();
  return track < 0 || track > std::numeric_limits<int16_t>::max() ? int16_t{0}
                                                                  : static_cast<int16_t>(track);
}

}  // namespace

MprisPlayer::MprisPlayer(QDBusConnection bus, MprisPlayerHost& host, std::function<void()> quit)
    : bus_(std::move(bus)), host_(host), quit_(std::move(quit)) {
  new MprisRootAdaptor(*this);
  playerAdaptor_ = new MprisPlayerAdaptor(*this);
}

MprisPlayer::~MprisPlayer() {
  programEnding();
}

void MprisPlayer::discFound() {
  if (!serviceName_.isEmpty()) {
    return;
  }
  // A client that sees the name may control the player at once: a command
  // before the scan's own stop and play would be lost (a seek at start-up
  // would end on track 1 all the same).
  if (host_.tracksBeingMeasured()) {
    nameDueAfterTheScan_ = true;
    return;
  }
  takeServiceName();
}

void MprisPlayer::takeServiceName() {
  nameDueAfterTheScan_ = false;
  if (!bus_.isConnected()) {
    qCWarning(sonavelMpris,
              "sonavel: no D-Bus session bus; media keys and the desktop's player widgets "
              "cannot control the player");
    return;
  }
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                           QDBusConnection::ExportAdaptors)) {
    qCWarning(sonavelMpris, "sonavel: the player's D-Bus object cannot be registered");
    return;
  }
  // A second copy of the program takes the per-process name the interface
  // allows, so that both can be controlled.
  const QString names[] = {
      QString::fromLatin1(kServiceName),
      QString::fromLatin1(kServiceName) + QStringLiteral(".instance") +
          QString::number(QCoreApplication::applicationPid()),
  };
  for (const QString& name : names) {
    if (bus_.registerService(name)) {
      serviceName_ = name;
      announced_ = readAnnouncedState();
      played_ = readPlayPoint();
      return;
    }
  }
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  qCWarning(sonavelMpris, "sonavel: no MPRIS name could be taken on the session bus");
}

void MprisPlayer::playbackTicked() noexcept {
  if (nameDueAfterTheScan_ && !host_.tracksBeingMeasured()) {
    takeServiceName();
  }
  if (serviceName_.isEmpty()) {
    return;
  }
  RunHandler("MediaPlayer2.PropertiesChanged", [this] {
    const AnnouncedState now = readAnnouncedState();
    QVariantMap changed;
    if (now.playbackStatus != announced_.playbackStatus) {
      changed.insert(QStringLiteral("PlaybackStatus"), now.playbackStatus);
    }
    if (now.metadata != announced_.metadata) {
      changed.insert(QStringLiteral("Metadata"), now.metadata);
    }
    if (now.canControl != announced_.canControl) {
      for (const char* name :
           {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"}) {
        changed.insert(QString::fromLatin1(name), now.canControl);
      }
    }
    if (now.volume != announced_.volume) {
      changed.insert(QStringLiteral("Volume"), now.volume);
    }
    announced_ = now;
    const PlayPoint played = readPlayPoint();
    if (jumped(played_, played)) {
      emit playerAdaptor_->Seeked(qlonglong{played.elapsedMs} * kMicrosecondsPerMs);
    }
    played_ = played;
    if (changed.isEmpty()) {
      return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    bus_.send(signal);
  });
}

void MprisPlayer::programEnding() {
  nameDueAfterTheScan_ = false;
  if (serviceName_.isEmpty()) {
    return;
  }
  // A blocking call waits on the bus's own thread; this thread's events wait.
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  serviceName_.clear();
}

QString MprisPlayer::playbackStatus() const {
  CdAudioDevice& device = host_.device();
  // A device answer that cannot be read, for whatever reason, counts as its
  // fallback, as the panel's refresh goes on past a step that fails.
  const int32_t mode = IgnoringFailure<std::exception>([&] {
                         return device.Mode();
                       }).value_or(CdAudioDevice::kModeStopped);
  if (mode == CdAudioDevice::kModePlaying) {
    return QStringLiteral("Playing");
  }
  // The panel's stop keeps the position: stopped inside a track is a pause.
  const bool insideTrack = IgnoringFailure<std::exception>([&] {
                             const int32_t elapsed =
                                 TrackElapsed(device, host_.trackLengths(), CurrentTrack(device));
                             return elapsed > 0 && elapsed < device.TrackLength();
                           }).value_or(false);
  return insideTrack ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

void MprisPlayer::namesChanged() {
  metadataRead_ = false;
}

QVariantMap MprisPlayer::metadata() {
  const QString number = host_.currentTrackText();
  const qlonglong lengthMs =
      IgnoringFailure<std::exception>([&] { return host_.device().TrackLength(); }).value_or(0);
  // The catalogue is read again only when the track or the names change, not
  // at every tick of the monitor.
  if (!metadataRead_ || number != metadataTrack_ || lengthMs != metadataLengthMs_) {
    metadata_ = readMetadata(number, lengthMs);
    metadataTrack_ = number;
    metadataLengthMs_ = lengthMs;
    metadataRead_ = true;
  }
  return metadata_;
}

QVariantMap MprisPlayer::readMetadata(const QString& number, qlonglong lengthMs) const {
  bool isNumber = false;
  const int track = number.trimmed().toInt(&isNumber);
  if (!isNumber || track < 1) {
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                  "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
  }
  const DiscNames names(host_.catalogue(), host_.discIdText(), host_.device().CdText());
  // The same names and defaults as the track menu.
  QVariantMap properties{
      {QStringLiteral("mpris:trackid"),
       QVariant::fromValue(QDBusObjectPath(kTrackIdPrefix + QString::number(track)))},
      {QStringLiteral("mpris:length"), lengthMs * kMicrosecondsPerMs},
      {QStringLiteral("xesam:title"), names.track(number)},
      {QStringLiteral("xesam:album"), names.title()},
      {QStringLiteral("xesam:artist"), QStringList{names.artist()}},
      {QStringLiteral("xesam:trackNumber"), track},
  };
  // The cover found online, for the desktop's player widgets and lock screen.
  const FoundOnline* found = host_.catalogue().foundOnline(host_.discIdText());
  if (found != nullptr && !found->coverFile.isEmpty()) {
    properties.insert(QStringLiteral("mpris:artUrl"),
                      QUrl::fromLocalFile(found->coverFile).toString(QUrl::FullyEncoded));
  }
  return properties;
}

qlonglong MprisPlayer::positionMicroseconds() const {
  CdAudioDevice& device = host_.device();
  return IgnoringFailure<std::exception>([&] {
           return qlonglong{TrackElapsed(device, host_.trackLengths(), CurrentTrack(device))} *
                  kMicrosecondsPerMs;
         })
      .value_or(0);
}

double MprisPlayer::volume() const {
  return IgnoringFailure<std::exception>([&] { return host_.device().Volume(); }).value_or(1.0);
}

void MprisPlayer::setVolume(double volume) {
  RunHandler("MediaPlayer2.Player.Volume", [this, volume] {
    // Below 0 is silence, as the interface says; no more than full.
    host_.device().setVolume(std::clamp(volume, 0.0, 1.0));
  });
}

bool MprisPlayer::canControl() const {
  if (host_.tracksBeingMeasured()) {
    return false;  // the scan after the editor's Save, say
  }
  return IgnoringFailure<std::exception>([&] { return host_.device().Length() != 0; })
      .value_or(false);
}

void MprisPlayer::play() {
  sendWhenControllable("MediaPlayer2.Player.Play", CommandWord::kPlay);
}

// The panel's stop keeps the position, so it is the pause as well.
void MprisPlayer::pause() {
  sendWhenControllable("MediaPlayer2.Player.Pause", CommandWord::kStop);
}

void MprisPlayer::playPause() {
  RunHandler("MediaPlayer2.Player.PlayPause", [this] {
    if (!canControl()) {
      return;
    }
    CdAudioDevice& device = host_.device();
    SendIgnoringFailure(device, device.Mode() == CdAudioDevice::kModePlaying ? CommandWord::kStop
                                                                             : CommandWord::kPlay);
  });
}

void MprisPlayer::stop() {
  sendWhenControllable("MediaPlayer2.Player.Stop", CommandWord::kStop);
}

void MprisPlayer::next() {
  RunHandler("MediaPlayer2.Player.Next", [this] {
    if (!canControl()) {
      return;
    }
    CdAudioDevice& device = host_.device();
    if (device.Track() != device.Tracks()) {
      SendIgnoringFailure(device, CommandWord::kNext);
      return;
    }
    // The loop status is "Playlist": from the last track round to track 1, as
    // the disc's own end goes, playing if it played and paused if it was.
    if (device.Mode() == CdAudioDevice::kModePlaying) {
      PlayTrack(device, 1, host_.walkFailures());
    } else {
      SeekTrack(device, 1, host_.walkFailures());
    }
  });
}

void MprisPlayer::previous() {
  sendWhenControllable("MediaPlayer2.Player.Previous", CommandWord::kPrev);
}

void MprisPlayer::seek(qlonglong offsetUs) {
  RunHandler("MediaPlayer2.Player.Seek", [this, offsetUs] {
    if (!canControl()) {
      return;
    }
    const qlonglong targetMs =
        positionMicroseconds() / kMicrosecondsPerMs + offsetUs / kMicrosecondsPerMs;
    host_.device().SeekInTrack(static_cast<int32_t>(std::clamp<qlonglong>(
        targetMs, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    announceJump();
  });
}

void MprisPlayer::setPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
  RunHandler("MediaPlayer2.Player.SetPosition", [this, &trackId, positionUs] {
    if (!canControl() ||
        trackId.path() !=
            kTrackIdPrefix + QString::number(host_.currentTrackText().trimmed().toInt())) {
      return;
    }
    CdAudioDevice& device = host_.device();
    if (positionUs < 0 || positionUs > qlonglong{device.TrackLength()} * kMicrosecondsPerMs) {
      return;
    }
    device.SeekInTrack(static_cast<int32_t>(positionUs / kMicrosecondsPerMs));
    announceJump();
  });
}

void MprisPlayer::quit() {
  // After the answer has gone out: the program then ends at once.
  QTimer::singleShot(0, this, [this] { RunHandler("MediaPlayer2.Quit", quit_); });
}

void MprisPlayer::raise() {
  RunHandler("MediaPlayer2.Raise", [this] { host_.showPanel(); });
}

MprisPlayer::AnnouncedState MprisPlayer::readAnnouncedState() {
  return {playbackStatus(), metadata(), canControl(), volume()};
}

MprisPlayer::PlayPoint MprisPlayer::readPlayPoint() const {
  PlayPoint point;
  point.at = std::chrono::steady_clock::now();
  IgnoringFailure<std::exception>([&] {
    CdAudioDevice& device = host_.device();
    point.track = CurrentTrack(device);
    point.tracks = device.Tracks();
    point.elapsedMs = TrackElapsed(device, host_.trackLengths(), CurrentTrack(device));
    point.trackLengthMs = device.TrackLength();
    point.playing = device.Mode() == CdAudioDevice::kModePlaying;
  });
  return point;
}

bool MprisPlayer::jumped(const PlayPoint& before, const PlayPoint& now) {
  if (before.track < 1 || now.track < 1) {
    return false;  // no disc: nothing to jump in
  }
  const auto played =
      before.playing || now.playing
          ? std::chrono::duration_cast<std::chrono::milliseconds>(now.at - before.at).count()
          : 0;
  const int64_t most = played + kJumpToleranceMs;
  if (now.track == before.track) {
    const int64_t moved = int64_t{now.elapsedMs} - before.elapsedMs;
    return moved < 0 || moved > most;
  }
  // Playing on into the next track, or round from the last to the first.
  const bool following =
      now.track == before.track + 1 || (now.track == 1 && before.track == before.tracks);
  return !following || int64_t{before.elapsedMs} + most < before.trackLengthMs ||
         now.elapsedMs > most;
}

void MprisPlayer::announceJump() {
  played_ = readPlayPoint();
  emit playerAdaptor_->Seeked(qlonglong{played_.elapsedMs} * kMicrosecondsPerMs);
}

void MprisPlayer::sendWhenControllable(const char* handlerName, const QString& word) {
  RunHandler(handlerName, [this, &word] {
    if (canControl()) {
      SendIgnoringFailure(host_.device(), word);
    }
  });
}
