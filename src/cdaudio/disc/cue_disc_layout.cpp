// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/cue_disc_layout.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

struct Silence {
  int64_t at = 0;  // on the files' own timeline, before the file frame there
  int64_t frames = 0;
};

// 99:59:74, the last address a disc has.
constexpr int64_t kMaxDiscFrames = (99 * 60 + 59) * 75 + 74;

}  // namespace

std::variant<CueDiscLayout, QString> CueDiscLayout::of(const CueSheet& sheet,
                                                       const std::vector<int64_t>& fileFrames) {
  if (fileFrames.size() != sheet.files.size() || sheet.tracks.empty()) {
    return QStringLiteral("has no track in a file");
  }
  std::vector<int64_t> fileStarts;
  int64_t allFileFrames = 0;
  for (const int64_t frames : fileFrames) {
    fileStarts.push_back(allFileFrames);
    allFileFrames += frames;
  }
  QString failure;
  const auto timelineOf = [&](const CueSheet::Place& place, int track) -> std::optional<int64_t> {
    const auto file = static_cast<std::size_t>(place.file);
    if (place.file < 0 || file >= fileFrames.size()) {
      failure = QStringLiteral("track %1 has an INDEX in no FILE").arg(track);
      return std::nullopt;
    }
    if (place.frame > fileFrames[file]) {
      failure = QStringLiteral("track %1 starts past the end of %2")
                    .arg(track)
                    .arg(QString::fromUtf8(sheet.files[file].name));
      return std::nullopt;
    }
    return fileStarts[file] + place.frame;
  };

  std::vector<int64_t> starts;
  std::vector<Silence> silences;
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueSheet::Track& track = sheet.tracks[i];
    const auto start = timelineOf(track.index1, track.number);
    if (!start) {
      return failure;
    }
    starts.push_back(*start);
    silences.push_back({*start, track.pregapFrames});
    int64_t end = allFileFrames;
    if (i + 1 < sheet.tracks.size()) {
      const CueSheet::Track& next = sheet.tracks[i + 1];
      const auto nextEnd = timelineOf(next.index0.value_or(next.index1), next.number);
      if (!nextEnd) {
        return failure;
      }
      end = *nextEnd;
    }
    silences.push_back({end, track.postgapFrames});
  }
  std::stable_sort(silences.begin(), silences.end(),
                   [](const Silence& a, const Silence& b) { return a.at < b.at; });

  CueDiscLayout layout;
  int64_t silenceBefore = 0;  // of the silences laid out so far
  std::size_t nextSilence = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    while (nextSilence < silences.size() && silences[nextSilence].at <= starts[i]) {
      silenceBefore += silences[nextSilence++].frames;
    }
    const int64_t lsn = starts[i] + silenceBefore;
    if (lsn > kMaxDiscFrames) {
      return QStringLiteral("is longer than a disc");
    }
    layout.tracks_.push_back(
        {static_cast<int32_t>(lsn), sheet.tracks[i].audio, sheet.tracks[i].preEmphasis});
  }
  int64_t allSilence = 0;
  for (const Silence& silence : silences) {
    allSilence += silence.frames;
  }
  if (allFileFrames + allSilence > kMaxDiscFrames) {
    return QStringLiteral("is longer than a disc");
  }
  layout.leadOutLsn_ = static_cast<int32_t>(allFileFrames + allSilence);

  // The pieces: the files' timeline cut at each silence.
  int64_t lsn = 0;
  const auto addFiles = [&](int64_t from, int64_t to) {
    for (std::size_t f = 0; f < fileFrames.size() && from < to; ++f) {
      const int64_t fileEnd = fileStarts[f] + fileFrames[f];
      if (fileEnd <= from) {
        continue;
      }
      const int64_t until = std::min(fileEnd, to);
      layout.pieces_.push_back({static_cast<int32_t>(lsn), static_cast<int32_t>(until - from),
                                static_cast<int>(f), from - fileStarts[f]});
      lsn += until - from;
      from = until;
    }
  };
  int64_t at = 0;
  for (const Silence& silence : silences) {
    if (silence.frames == 0) {
      continue;
    }
    addFiles(at, silence.at);
    at = std::max(at, silence.at);
    layout.pieces_.push_back(
        {static_cast<int32_t>(lsn), static_cast<int32_t>(silence.frames), -1, 0});
    lsn += silence.frames;
  }
  addFiles(at, allFileFrames);
  return layout;
}
