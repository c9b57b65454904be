// SPDX-License-Identifier: GPL-3.0-or-later
// Names found online: the main window tells the lookup of the disc, asks it
// once track 1 has been heard, and writes the names that arrive into the
// menu's lines at the next monitor tick, without a rescan or any command to
// the device. The panel, the editor and MPRIS read them through DiscNames.

#include <optional>
#include <vector>

#include "app/program_state.h"
#include "app/tray.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/device_error.h"
#include "online/musicbrainz_toc.h"
#include "online/online_disc_lookup.h"
#include "platform/process/desktop_player_control.h"

namespace {

std::optional<MusicBrainzToc> musicBrainzTocOf(const DiscToc& toc) {
  std::vector<MusicBrainzToc::DiscTrack> tracks;
  for (int32_t k = 1; k <= toc.trackCount(); ++k) {
    tracks.push_back({toc.track(k).startLsn, toc.track(k).audio});
  }
  return MusicBrainzToc::fromDisc(tracks, toc.leadOutLsn());
}

}  // namespace

void tray::setOnlineLookup(OnlineDiscLookup& lookup) {
  onlineLookup_ = &lookup;
}

void tray::tellOnlineLookupOfDisc() {
  if (onlineLookup_ == nullptr) {
    return;
  }
  const QString discId = i_id.text();
  if (!discId.isEmpty() && onlineLookup_->programDiscId() != discId) {
    const std::optional<DiscToc> toc = MMControl1.TableOfContents();
    const std::optional<MusicBrainzToc> musicBrainzToc =
        toc ? musicBrainzTocOf(*toc) : std::nullopt;
    if (musicBrainzToc) {
      onlineLookup_->discFound(discId, *musicBrainzToc);
    }
  }
  if (onlineLookup_->generation() != onlineGenerationTaken_) {
    services_.catalogue.setFoundOnline(onlineLookup_->programDiscId(),
                                       onlineLookup_->found().value_or(FoundOnline{}));
  }
}

void tray::FollowOnlineLookup() {
  // Nothing before the scan has written the menu.
  if (onlineLookup_ == nullptr || Menu.count() < 4) {
    return;
  }
  tellOnlineLookupOfDisc();
  // The first sound never waits for the lookup. A device that cannot tell
  // its position now is asked again at the next tick; the monitor's own
  // steps go on.
  const bool positionRead = IgnoringFailure([&] {
    if (!onlineLookup_->asked() && MMControl1.Position() > 0) {
      onlineLookup_->trackOneHeard();
    }
  });
  if (!positionRead) {
    return;
  }
  if (onlineLookup_->generation() == onlineGenerationTaken_) {
    return;
  }
  const std::optional<DiscForNames> disc = readDiscForNames();
  if (!disc) {
    return;
  }
  onlineGenerationTaken_ = onlineLookup_->generation();
  writeNameLines(DiscNames(services_.catalogue, i_id.text(), disc->onDisc), disc->trackCount);
}

std::optional<tray::DiscForNames> tray::readDiscForNames() {
  DiscForNames disc;
  const bool read = IgnoringFailure([&] {
    disc.trackCount = MMControl1.Tracks();
    disc.onDisc = MMControl1.CdText();
  });
  return read ? std::optional(std::move(disc)) : std::nullopt;
}

void tray::writeNameLines(const DiscNames& names, int32_t trackCount) {
  Menu.setCaption(0, names.title());
  Menu.setCaption(1, names.artist());
  for (int32_t k = 1; k <= trackCount && k <= TrackLengths::kLastIndex && k + 2 < Menu.count();
       ++k) {
    Menu.setCaption(k + 2, trackMenuLine(k, names.track(k), services_.state.trackLengths.at(k)));
  }
  // The desktop's player widgets show the same names from this tick on.
  if (desktopControl_ != nullptr) {
    desktopControl_->namesChanged();
  }
}
