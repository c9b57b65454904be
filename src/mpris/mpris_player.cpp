#include "mpris/mpris_player.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>

#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"
#include "cdaudio/cd_audio_device.h"
#include "cdaudio/device_commands.h"
#include "cdaudio/track_navigation.h"
#include "mpris/mpris_adaptors.h"
#include "platform/handler_guard.h"
#include "windows/panel_host.h"

namespace {

constexpr qlonglong kMicrosecondsPerMs = 1000;

// A device answer that cannot be read counts as `fallback`, as the panel's
// refresh goes on past a step that fails.
template <typename Read, typename Value>
Value ReadOr(Read read, Value fallback) {
  try {
    return read();
  } catch (const std::exception&) {
    return fallback;
  }
}

int16_t CurrentTrack(CdAudioDevice& device) {
  const int32_t track = device.Track();
  return track < 0 || track > std::numeric_limits<int16_t>::max() ? int16_t{0}
                                                                  : static_cast<int16_t>(track);
}

}  // namespace

MprisPlayer::MprisPlayer(QDBusConnection bus, PanelHost& host, std::function<void()> quit)
    : bus_(std::move(bus)), host_(host), quit_(std::move(quit)) {
  new MprisRootAdaptor(*this);
  new MprisPlayerAdaptor(*this);
}

MprisPlayer::~MprisPlayer() {
  programEnding();
}

void MprisPlayer::discFound() {
  if (!serviceName_.isEmpty()) {
    return;
  }
  if (!bus_.isConnected()) {
    std::fprintf(stderr,
                 "sonavel: no D-Bus session bus; media keys and the desktop's player widgets "
                 "cannot control the player\n");
    return;
  }
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                           QDBusConnection::ExportAdaptors)) {
    std::fprintf(stderr, "sonavel: the player's D-Bus object cannot be registered\n");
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
      return;
    }
  }
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  std::fprintf(stderr, "sonavel: no MPRIS name could be taken on the session bus\n");
}

void MprisPlayer::playbackTicked() noexcept {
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
      for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"}) {
        changed.insert(QString::fromLatin1(name), now.canControl);
      }
    }
    announced_ = now;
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
  if (ReadOr([&] { return device.Mode(); }, CdAudioDevice::kModeStopped) ==
      CdAudioDevice::kModePlaying) {
    return QStringLiteral("Playing");
  }
  // The panel's stop keeps the position: stopped inside a track is a pause.
  const bool insideTrack = ReadOr(
      [&] {
        const int32_t elapsed = TrackElapsed(device, host_.trackLengths(), CurrentTrack(device));
        return elapsed > 0 && elapsed < device.TrackLength();
      },
      false);
  return insideTrack ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const {
  const QString number = host_.currentTrackText();
  bool isNumber = false;
  const int track = number.trimmed().toInt(&isNumber);
  if (!isNumber || track < 1) {
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                  "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
  }
  const DiscNames names(host_.catalogue(), host_.discIdText(), host_.device().CdText());
  const qlonglong lengthMs = ReadOr([&] { return host_.device().TrackLength(); }, 0);
  // The same names and defaults as the track menu.
  QVariantMap properties{
      {QStringLiteral("mpris:trackid"),
       QVariant::fromValue(
           QDBusObjectPath(QStringLiteral("/org/sonavel/track/") + QString::number(track)))},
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
  return ReadOr(
      [&] {
        return qlonglong{TrackElapsed(device, host_.trackLengths(), CurrentTrack(device))} *
               kMicrosecondsPerMs;
      },
      qlonglong{0});
}

bool MprisPlayer::canControl() const {
  return ReadOr([&] { return host_.device().Length() != 0; }, false);
}

void MprisPlayer::play() {
  sendWhenControllable("MediaPlayer2.Player.Play", QStringLiteral("play"));
}

// The panel's stop keeps the position, so it is the pause as well.
void MprisPlayer::pause() {
  sendWhenControllable("MediaPlayer2.Player.Pause", QStringLiteral("stop"));
}

void MprisPlayer::playPause() {
  RunHandler("MediaPlayer2.Player.PlayPause", [this] {
    if (!canControl()) {
      return;
    }
    CdAudioDevice& device = host_.device();
    SendIgnoringFailure(device, device.Mode() == CdAudioDevice::kModePlaying
                                    ? QStringLiteral("stop")
                                    : QStringLiteral("play"));
  });
}

void MprisPlayer::stop() {
  sendWhenControllable("MediaPlayer2.Player.Stop", QStringLiteral("stop"));
}

void MprisPlayer::next() {
  sendWhenControllable("MediaPlayer2.Player.Next", QStringLiteral("next"));
}

void MprisPlayer::previous() {
  sendWhenControllable("MediaPlayer2.Player.Previous", QStringLiteral("prev"));
}

void MprisPlayer::quit() {
  // After the answer has gone out: the program then ends at once.
  QTimer::singleShot(0, this, [this] { RunHandler("MediaPlayer2.Quit", quit_); });
}

void MprisPlayer::raise() {
  RunHandler("MediaPlayer2.Raise", [this] { host_.showPanel(); });
}

MprisPlayer::AnnouncedState MprisPlayer::readAnnouncedState() const {
  return {playbackStatus(), metadata(), canControl()};
}

void MprisPlayer::sendWhenControllable(const char* handlerName, const QString& word) {
  RunHandler(handlerName, [this, &word] {
    if (canControl()) {
      SendIgnoringFailure(host_.device(), word);
    }
  });
}
