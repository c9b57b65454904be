// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/device/playback_transport.h"
#include "cdaudio/disc/disc_source.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/de_emphasis_setting.h"

// The CD audio device over a disc source (a drive or disc image) and a
// playback transport (the sound path, or a silent clock). Keeps the contract
// stated in cd_audio_device.h.
//
// "open" reads the table of contents once and stands at the start of track 1;
// property reads only look at the state kept here and at what the transport has
// heard, and, at most every 100 ms, ask the source whether the disc is still
// there, which only looks at what the reader thread found. A disc found gone,
// and "close", let go of it at once: the reader may be inside a slow read of a
// scratched disc, so the disc is closed on a thread of its own once that read
// ends, and only the next "open" (or the end of the device) waits for that.
class DiscTransportCdAudioDevice : public CdAudioDevice {
 public:
  // The desktop's device: `source` names a device node or a disc image read
  // through libcdio (empty: the drive that holds the disc, see DriveChoice); plays through the
  // desktop's sound server, pre-emphasised tracks through the de-emphasis
  // filter unless it is off.
  explicit DiscTransportCdAudioDevice(QString source, DeEmphasis deEmphasis = DeEmphasis::kOn);
  // For tests: the disc, what plays it and the clock it plays and polls by.
  DiscTransportCdAudioDevice(std::unique_ptr<DiscSource> disc,
                             std::unique_ptr<PlaybackTransport> transport,
                             std::shared_ptr<const MonotonicClock> clock);
  ~DiscTransportCdAudioDevice() override;

  DiscTransportCdAudioDevice(const DiscTransportCdAudioDevice&) = delete;
  DiscTransportCdAudioDevice& operator=(const DiscTransportCdAudioDevice&) = delete;

  // The source named by SONAVEL_CDROM; empty when it is unset.
  static QString sourceFromEnvironment();

  void setDeviceType(const QString& deviceType) override { deviceType_ = deviceType; }
  QString DeviceType() const override { return deviceType_; }
  void setCommand(const QString& commandWord) override;
  void setTimeFormat(int32_t timeFormat) override;
  int32_t TimeFormat() const override { return timeFormat_; }

  int32_t Length() override;
  int32_t Tracks() override;
  int32_t Track() override;
  int32_t TrackLength() override;
  int32_t Position() override;
  int32_t Mode() override;
  DiscText CdText() override;
  void SeekInTrack(int32_t intoTrackMs) override;
  double Volume() override;
  void setVolume(double volume) override;
  void setSoundName(const QString& name) override;
  SoundRequest TakeSoundRequest() override;
  std::optional<DiscToc> TableOfContents() override;

 private:
  static constexpr std::chrono::milliseconds kPresenceInterval{100};

  // The disc being played, once its presence is checked; nullptr without one.
  const DiscToc* disc();
  // Brings the position up to what is heard; stops at the disc's end.
  int32_t followPlayback();
  void open();
  // Reads no disc from now on; the disc is closed behind the caller's back.
  void close();
  // Waits until the disc let go of by close() is closed.
  void finishClosing();
  void play();
  // Plays from `fromMs`, or from where the sound goes on after a data track
  // there; stands at the disc's end, stopped, when no audio follows.
  void playAudibleFrom(int32_t fromMs);
  void stop();
  void step(int32_t tracks);

  std::shared_ptr<const MonotonicClock> clock_;
  std::unique_ptr<DiscSource> source_;
  std::unique_ptr<PlaybackTransport> transport_;
  QString deviceType_;
  int32_t timeFormat_ = 0;
  std::optional<DiscToc> toc_;  // set only for a disc with an audio track
  // The disc up to the end of its last audio track, which is what plays: a
  // data track after it (CD-Extra) is passed over to the disc's end.
  std::optional<DiscToc> audible_;
  MonotonicClock::time_point lastPresenceCheck_;
  bool playing_ = false;
  int32_t positionMs_ = 0;
  bool sourceOpen_ = false;
  bool becomingReady_ = false;  // what the last "open" found
  std::thread closing_;         // waits for the transport to let go, then closes the source
};
