// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/device/disc_transport_cd_audio_device.h"

#include <QtGlobal>
#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_error.h"
#include "cdaudio/disc/disc_source_for.h"
#include "cdaudio/sound/sound_transport.h"

DiscTransportCdAudioDevice::DiscTransportCdAudioDevice(QString source, DeEmphasis deEmphasis)
    : clock_(std::make_shared<SteadyClock>()),
      source_(discSourceFor(std::move(source))),
      transport_(std::make_unique<SoundTransport>(*source_, clock_, deEmphasis)) {}

DiscTransportCdAudioDevice::DiscTransportCdAudioDevice(std::unique_ptr<DiscSource> disc,
                                                       std::unique_ptr<PlaybackTransport> transport,
                                                       std::shared_ptr<const MonotonicClock> clock)
    : clock_(std::move(clock)), source_(std::move(disc)), transport_(std::move(transport)) {}

DiscTransportCdAudioDevice::~DiscTransportCdAudioDevice() {
  close();
  finishClosing();
}

QString DiscTransportCdAudioDevice::sourceFromEnvironment() {
  return qEnvironmentVariable("SONAVEL_CDROM");
}

void DiscTransportCdAudioDevice::setCommand(const QString& commandWord) {
  const QString word = commandWord.toLower();
  if (word == CommandWord::kOpen) {
    open();
  } else if (word == CommandWord::kClose) {
    close();
  } else if (word == CommandWord::kPlay) {
    play();
  } else if (word == CommandWord::kStop) {
    stop();
  } else if (word == CommandWord::kNext) {
    step(1);
  } else if (word == CommandWord::kPrev) {
    step(-1);
  } else {
    throw DeviceError("CD audio device: unknown command \"" + commandWord.toStdString() + "\"");
  }
}

void DiscTransportCdAudioDevice::setTimeFormat(int32_t timeFormat) {
  if (timeFormat != 0) {
    throw DeviceError("CD audio device: only milliseconds (time format 0) are supported");
  }
  timeFormat_ = timeFormat;
}

const DiscToc* DiscTransportCdAudioDevice::disc() {
  if (!toc_) {
    return nullptr;
  }
  const auto now = clock_->now();
  if (now - lastPresenceCheck_ >= kPresenceInterval) {
    lastPresenceCheck_ = now;
    if (!source_->present()) {
      close();
      return nullptr;
    }
  }
  return &*toc_;
}

namespace {

// Where the sound goes on from `ms`: there, or in a data track the start of the
// audio track after it; the disc's end when none follows.
int32_t audibleFrom(const DiscToc& toc, int32_t ms) {
  if (ms >= toc.lengthMs()) {
    return toc.lengthMs();
  }
  const int32_t here = toc.trackAtMs(ms);
  for (int32_t k = here; k <= toc.trackCount(); ++k) {
    if (toc.track(k).audio) {
      return k == here ? ms : toc.boundaryMs(k);
    }
  }
  return toc.lengthMs();
}

// The disc up to the end of its last audio track, on the same scale.
DiscToc upToTheLastAudioTrack(const DiscToc& toc) {
  int32_t last = toc.trackCount();
  while (!toc.track(last).audio) {
    --last;
  }
  std::vector<DiscToc::Track> tracks;
  for (int32_t k = 1; k <= last; ++k) {
    tracks.push_back(toc.track(k));
  }
  auto audible = DiscToc::fromTracks(std::move(tracks), toc.trackEndLsn(last));
  assert(audible && "a part of a table of contents is one");
  audible->setText(toc.text());
  return *audible;
}

}  // namespace

int32_t DiscTransportCdAudioDevice::followPlayback() {
  if (playing_) {
    positionMs_ = transport_->heardPositionMs();
    if (positionMs_ >= audible_->lengthMs()) {
      // Stopped at the end; the transport's sound past it goes on a moment
      // for a play from the start (playOnIntoTheRound()), and stops by itself.
      playing_ = false;
      positionMs_ = toc_->lengthMs();
    }
  }
  return positionMs_;
}

void DiscTransportCdAudioDevice::open() {
  close();
  finishClosing();
  auto toc = source_->open();
  if (!toc || !toc->hasAudioTrack()) {
    becomingReady_ = !toc && source_->becomingReady();
    source_->close();
    return;
  }
  becomingReady_ = false;
  sourceOpen_ = true;
  audible_ = upToTheLastAudioTrack(*toc);
  toc_ = std::move(toc);
  lastPresenceCheck_ = clock_->now();
  // A disc whose first track is data starts at its first audio track.
  positionMs_ = audibleFrom(*toc_, 0);
}

void DiscTransportCdAudioDevice::close() {
  transport_->release();
  becomingReady_ = false;
  playing_ = false;
  toc_.reset();
  audible_.reset();
  positionMs_ = 0;
  if (sourceOpen_) {
    sourceOpen_ = false;
    // The transport lets go of the disc before it is closed. The disc was
    // opened after the last closing was joined (open() waits for it), so no
    // closing thread runs.
    assert(!closing_.joinable() && "the last closing is joined before the disc is opened again");
    closing_ = std::thread([this] {
      transport_->waitUntilReleased();
      source_->close();
    });
  }
}

void DiscTransportCdAudioDevice::finishClosing() {
  if (closing_.joinable()) {
    closing_.join();
  }
}

void DiscTransportCdAudioDevice::play() {
  const DiscToc* toc = disc();
  if (!toc || playing_ || positionMs_ >= toc->lengthMs()) {
    return;
  }
  // Round the disc: from its start the sound may be running still.
  if (audibleFrom(*toc, positionMs_) == audibleFrom(*toc, 0) && transport_->playOnIntoTheRound()) {
    playing_ = true;
    positionMs_ = transport_->heardPositionMs();
    return;
  }
  playAudibleFrom(positionMs_);
}

void DiscTransportCdAudioDevice::playAudibleFrom(int32_t fromMs) {
  positionMs_ = audibleFrom(*toc_, fromMs);
  if (positionMs_ >= audible_->lengthMs()) {
    if (playing_) {
      transport_->stop();
      playing_ = false;
    }
    positionMs_ = toc_->lengthMs();
    return;
  }
  transport_->play(*audible_, positionMs_);
  playing_ = true;
}

void DiscTransportCdAudioDevice::stop() {
  const DiscToc* toc = disc();
  if (!toc || !playing_) {
    return;
  }
  followPlayback();
  if (playing_) {
    // Where the sound stopped, which the transport knows better once stopped
    // than from its last look while playing.
    transport_->stop();
    playing_ = false;
    const int32_t heard = transport_->heardPositionMs();
    positionMs_ = heard >= audible_->lengthMs() ? toc->lengthMs() : heard;
  }
}

void DiscTransportCdAudioDevice::step(int32_t tracks) {
  const DiscToc* toc = disc();
  if (!toc) {
    return;
  }
  const int32_t target =
      std::clamp(toc->trackAtMs(followPlayback()) + tracks, 1, toc->trackCount());
  positionMs_ = toc->boundaryMs(target);
  if (playing_) {
    playAudibleFrom(positionMs_);
  }
}

void DiscTransportCdAudioDevice::SeekInTrack(int32_t intoTrackMs) {
  const DiscToc* toc = disc();
  if (!toc) {
    return;
  }
  const int32_t track = toc->trackAtMs(followPlayback());
  // Past the end is where playing would have got to: the next track, or the
  // disc's end on the last one.
  positionMs_ = intoTrackMs < toc->trackLengthMs(track)
                    ? toc->boundaryMs(track) + std::max(intoTrackMs, 0)
                    : toc->boundaryMs(track + 1);
  if (!playing_) {
    return;
  }
  if (positionMs_ < toc->lengthMs()) {
    playAudibleFrom(positionMs_);
  } else {
    transport_->stop();
    playing_ = false;
  }
}

double DiscTransportCdAudioDevice::Volume() {
  return transport_->volume();
}

void DiscTransportCdAudioDevice::setVolume(double volume) {
  transport_->setVolume(std::clamp(volume, 0.0, 1.0));
}

void DiscTransportCdAudioDevice::setSoundName(const QString& name) {
  transport_->setSoundName(name.toStdString());
}

CdAudioDevice::SoundRequest DiscTransportCdAudioDevice::TakeSoundRequest() {
  return transport_->takeServerRequest();
}

int32_t DiscTransportCdAudioDevice::Length() {
  const DiscToc* toc = disc();
  return toc ? toc->lengthMs() : 0;
}

int32_t DiscTransportCdAudioDevice::Tracks() {
  const DiscToc* toc = disc();
  return toc ? toc->trackCount() : 0;
}

int32_t DiscTransportCdAudioDevice::Track() {
  const DiscToc* toc = disc();
  return toc ? toc->trackAtMs(followPlayback()) : 0;
}

int32_t DiscTransportCdAudioDevice::TrackLength() {
  const DiscToc* toc = disc();
  return toc ? toc->trackLengthMs(toc->trackAtMs(followPlayback())) : 0;
}

int32_t DiscTransportCdAudioDevice::Position() {
  return disc() ? followPlayback() : 0;
}

int32_t DiscTransportCdAudioDevice::Mode() {
  if (!disc()) {
    return becomingReady_ ? kModeBecomingReady : kModeNotReady;
  }
  followPlayback();
  return playing_ ? kModePlaying : kModeStopped;
}

DiscText DiscTransportCdAudioDevice::CdText() {
  const DiscToc* toc = disc();
  return toc ? toc->text() : DiscText{};
}

std::optional<DiscToc> DiscTransportCdAudioDevice::TableOfContents() {
  const DiscToc* toc = disc();
  return toc ? std::optional<DiscToc>(*toc) : std::nullopt;
}
