// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/libcue_sheet_reader.h"

#include <libcue.h>

#include <memory>

namespace {

struct CdDeleter {
  void operator()(Cd* cd) const { cd_delete(cd); }
};

constexpr int kMaxTracks = 99;

int32_t sectorBytesOf(TrackMode mode) {
  switch (mode) {
    case MODE_MODE1:
    case MODE_MODE2_FORM1:
      return 2048;
    case MODE_MODE2:
      return 2336;
    case MODE_MODE2_FORM2:
      return 2324;
    case MODE_MODE2_FORM_MIX:
      return 2332;
    case MODE_AUDIO:
    case MODE_MODE1_RAW:
    case MODE_MODE2_RAW:
      break;
  }
  return 2352;
}

// The FILE line that the given INDEX of the given track follows; -1 if none.
int fileOfIndex(const CueSheetText& text, int track, int number) {
  for (const CueSheetText::Index& index : text.indexes) {
    if (index.track == track && index.number == number) {
      return index.file;
    }
  }
  return -1;
}

}  // namespace

std::optional<CueSheet> LibcueSheetReader::read(const CueSheetText& text, QString* fault) {
  const auto refuse = [&](const QString& why) {
    if (fault != nullptr) {
      *fault = why;
    }
    return std::nullopt;
  };
  const std::unique_ptr<Cd, CdDeleter> cd(cue_parse_string(text.forLibcue.constData()));
  if (!cd) {
    return refuse(QStringLiteral("is not a cue sheet libcue can read"));
  }
  const int count = cd_get_ntrack(cd.get());
  if (count < 1 || count > kMaxTracks || count != text.trackCount) {
    return refuse(count > kMaxTracks || text.trackCount > kMaxTracks
                      ? QStringLiteral("has more than 99 tracks")
                      : QStringLiteral("has no track libcue can read"));
  }
  CueSheet sheet;
  sheet.files = text.files;
  sheet.title = text.title;
  sheet.performer = text.performer;
  for (int k = 1; k <= count; ++k) {
    const ::Track* track = cd_get_track(cd.get(), k);
    const long start = track == nullptr ? -1 : track_get_index(track, 1);
    const int file = fileOfIndex(text, k, 1);
    if (start < 0 || file < 0) {
      return refuse(QStringLiteral("has a track without an INDEX 01 in a FILE"));
    }
    CueSheet::Track out;
    out.number = text.trackNumbers[static_cast<std::size_t>(k - 1)];
    const TrackMode mode = track_get_mode(track);
    out.audio = mode == MODE_AUDIO;
    out.preEmphasis = track_is_set_flag(track, FLAG_PRE_EMPHASIS) != 0;
    out.sectorBytes = sectorBytesOf(mode);
    out.index1 = {file, static_cast<int32_t>(start)};
    const long pregapStart = track_get_index(track, 0);
    const int pregapFile = fileOfIndex(text, k, 0);
    if (pregapStart >= 0 && pregapFile >= 0) {
      out.index0 = CueSheet::Place{pregapFile, static_cast<int32_t>(pregapStart)};
    }
    out.pregapFrames = text.pregapFrames[static_cast<std::size_t>(k - 1)];
    out.postgapFrames = text.postgapFrames[static_cast<std::size_t>(k - 1)];
    out.title = text.trackTitles[static_cast<std::size_t>(k - 1)];
    sheet.tracks.push_back(out);
  }
  return sheet;
}
