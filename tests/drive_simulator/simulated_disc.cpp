// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_simulator/simulated_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "drive_simulator/cd_text_packs.h"

namespace {

constexpr int32_t kMsfOffset = 150;  // LSN 0 is at 00:02:00
constexpr uint8_t kLeadOutTrack = 0xAA;

// A quoted sheet value, or the word after the keyword.
std::string sheetValue(std::istringstream& rest) {
  std::string value;
  rest >> std::ws;
  if (rest.peek() == '"') {
    rest.get();
    std::getline(rest, value, '"');
  } else {
    rest >> value;
  }
  return value;
}

std::optional<int32_t> parseMsf(const std::string& text) {
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &minutes, &seconds, &frames, &end) != 3) {
    return std::nullopt;
  }
  return (minutes * 60 + seconds) * 75 + frames;
}

// The control bits: 4 marks a data track, 1 an audio track recorded with
// pre-emphasis.
uint8_t controlBits(bool audio, bool preEmphasis) {
  return static_cast<uint8_t>(audio ? (preEmphasis ? 0x1 : 0x0) : 0x4);
}

// A TOC descriptor's byte: ADR 1 (position) in the high nibble, the control
// bits in the low one.
uint8_t adrControl(bool audio, bool preEmphasis = false) {
  return static_cast<uint8_t>(0x10 | controlBits(audio, preEmphasis));
}

void putBigEndian16(uint8_t* field, std::size_t value) {
  field[0] = static_cast<uint8_t>(value >> 8);
  field[1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

void putAddress(uint8_t* field, int32_t lsn, bool msf) {
  if (msf) {
    const int32_t address = lsn + kMsfOffset;
    field[0] = 0;
    field[1] = static_cast<uint8_t>(address / (60 * 75));
    field[2] = static_cast<uint8_t>(address / 75 % 60);
    field[3] = static_cast<uint8_t>(address % 75);
    return;
  }
  const auto bits = static_cast<uint32_t>(lsn);
  for (int i = 0; i < 4; ++i) {
    field[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
  }
}

std::optional<SimulatedDisc> SimulatedDisc::load(const std::string& sheetPath, std::string& error) {
  std::ifstream sheet(sheetPath);
  if (!sheet) {
    error = "cannot read the sheet " + sheetPath;
    return std::nullopt;
  }
  SimulatedDisc disc;
  std::string binName;
  std::string line;
  while (std::getline(sheet, line)) {
    std::istringstream rest(line);
    std::string keyword;
    rest >> keyword;
    if (keyword == "FILE") {
      binName = sheetValue(rest);
    } else if (keyword == "TRACK") {
      int number = 0;
      std::string kind;
      rest >> number >> kind;
      disc.tracks_.push_back({number, kind == "AUDIO", false, -1, {}});
    } else if (keyword == "FLAGS") {
      for (std::string flag; rest >> flag;) {
        if (flag == "PRE" && !disc.tracks_.empty()) {
          disc.tracks_.back().preEmphasis = true;
        }
      }
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      const std::string value = sheetValue(rest);
      if (keyword == "PERFORMER") {
        disc.performer_ = value;  // make-disc-image writes the disc's only
      } else if (disc.tracks_.empty()) {
        disc.title_ = value;
      } else {
        disc.tracks_.back().title = value;
      }
    } else if (keyword == "INDEX") {
      int index = 0;
      std::string at;
      rest >> index >> at;
      const auto start = parseMsf(at);
      if (disc.tracks_.empty() || !start) {
        error = "a bad INDEX line in " + sheetPath;
        return std::nullopt;
      }
      if (index == 1) {
        disc.tracks_.back().startLsn = *start;
      }
    }
  }
  if (binName.empty() || disc.tracks_.empty()) {
    error = "no FILE or no TRACK in " + sheetPath;
    return std::nullopt;
  }
  for (const Track& track : disc.tracks_) {
    if (track.startLsn < 0) {
      error = "a track without INDEX 01 in " + sheetPath;
      return std::nullopt;
    }
  }
  const std::filesystem::path bin = std::filesystem::path(sheetPath).parent_path() / binName;
  disc.binFd_ = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (disc.binFd_ < 0 || ::fstat(disc.binFd_, &status) != 0) {
    error = "cannot read " + bin.string();
    return std::nullopt;
  }
  disc.leadOutLsn_ = static_cast<int32_t>(status.st_size / kSectorBytes);
  return disc;
}

SimulatedDisc::SimulatedDisc(SimulatedDisc&& other) noexcept
    : performer_(std::move(other.performer_)),
      title_(std::move(other.title_)),
      tracks_(std::move(other.tracks_)),
      leadOutLsn_(other.leadOutLsn_),
      tocShowsPreEmphasis_(other.tocShowsPreEmphasis_),
      binFd_(std::exchange(other.binFd_, -1)) {}

SimulatedDisc& SimulatedDisc::operator=(SimulatedDisc&& other) noexcept {
  if (this != &other) {
    if (binFd_ >= 0) {
      ::close(binFd_);
    }
    performer_ = std::move(other.performer_);
    title_ = std::move(other.title_);
    tracks_ = std::move(other.tracks_);
    tocShowsPreEmphasis_ = other.tocShowsPreEmphasis_;
    leadOutLsn_ = other.leadOutLsn_;
    binFd_ = std::exchange(other.binFd_, -1);
  }
  return *this;
}

SimulatedDisc::~SimulatedDisc() {
  if (binFd_ >= 0) {
    ::close(binFd_);
  }
}

const SimulatedDisc::Track* SimulatedDisc::trackAt(int32_t lsn) const {
  if (lsn < 0 || lsn >= leadOutLsn_) {
    return nullptr;
  }
  const Track* found = nullptr;
  for (const Track& track : tracks_) {
    if (track.startLsn <= lsn) {
      found = &track;
    }
  }
  return found;
}

const SimulatedDisc::Track* SimulatedDisc::track(int number) const {
  for (const Track& track : tracks_) {
    if (track.number == number) {
      return &track;
    }
  }
  return nullptr;
}

bool SimulatedDisc::readSector(int32_t lsn, std::span<uint8_t> out) const {
  const auto offset = static_cast<off_t>(lsn) * kSectorBytes;
  return out.size() == kSectorBytes &&
         ::pread(binFd_, out.data(), out.size(), offset) == static_cast<ssize_t>(kSectorBytes);
}

std::optional<std::vector<uint8_t>> SimulatedDisc::tocFormat0(int fromTrack, bool msf) const {
  const int first = tracks_.front().number;
  const int last = tracks_.back().number;
  if (fromTrack > last && fromTrack != kLeadOutTrack) {
    return std::nullopt;
  }
  std::vector<uint8_t> out(4);
  out[2] = static_cast<uint8_t>(first);
  out[3] = static_cast<uint8_t>(last);
  const auto descriptor = [&](int number, uint8_t control, int32_t lsn) {
    uint8_t entry[8] = {0, control, static_cast<uint8_t>(number), 0, 0, 0, 0, 0};
    putAddress(entry + 4, lsn, msf);
    out.insert(out.end(), entry, entry + 8);
  };
  for (const Track& track : tracks_) {
    if (track.number >= fromTrack) {
      descriptor(track.number, tocControl(track), track.startLsn);
    }
  }
  descriptor(kLeadOutTrack, adrControl(tracks_.back().audio), leadOutLsn_);
  putBigEndian16(out.data(), out.size() - 2);
  return out;
}

std::vector<uint8_t> SimulatedDisc::tocFormat1(bool msf) const {
  std::vector<uint8_t> out(12, 0);
  putBigEndian16(out.data(), 10);
  out[2] = 1;  // one session
  out[3] = 1;
  out[5] = tocControl(tracks_.front());
  out[6] = static_cast<uint8_t>(tracks_.front().number);
  putAddress(out.data() + 8, tracks_.front().startLsn, msf);
  return out;
}

std::vector<uint8_t> SimulatedDisc::tocFormat2() const {
  std::vector<uint8_t> out(4, 0);
  out[2] = 1;  // one session
  out[3] = 1;
  const auto descriptor = [&](uint8_t control, uint8_t point, uint8_t pmin, uint8_t psec,
                              uint8_t pframe) {
    const uint8_t entry[11] = {1, control, 0, point, 0, 0, 0, 0, pmin, psec, pframe};
    out.insert(out.end(), entry, entry + 11);
  };
  const auto atLsn = [&](uint8_t control, uint8_t point, int32_t lsn) {
    uint8_t field[4];
    putAddress(field, lsn, true);
    descriptor(control, point, field[1], field[2], field[3]);
  };
  const uint8_t firstAudio = adrControl(tracks_.front().audio);
  const uint8_t lastAudio = adrControl(tracks_.back().audio);
  descriptor(firstAudio, 0xA0, static_cast<uint8_t>(tracks_.front().number), 0x00,
             0);  // CD-DA or CD-ROM
  descriptor(lastAudio, 0xA1, static_cast<uint8_t>(tracks_.back().number), 0, 0);
  atLsn(lastAudio, 0xA2, leadOutLsn_);
  for (const Track& track : tracks_) {
    atLsn(tocControl(track), static_cast<uint8_t>(track.number), track.startLsn);
  }
  putBigEndian16(out.data(), out.size() - 2);
  return out;
}

uint8_t SimulatedDisc::tocControl(const Track& track) const {
  return adrControl(track.audio, track.preEmphasis && tocShowsPreEmphasis_);
}

std::array<uint8_t, 16> SimulatedDisc::qSubchannel(int32_t lsn) const {
  // Formatted Q of a mode-1 (position) frame: as on the disc, the control bits
  // in the high nibble and ADR 1 in the low one, then track, index,
  // the time into the track and on the disc in BCD minutes, seconds, frames.
  std::array<uint8_t, 16> q{};
  const Track* track = trackAt(lsn);
  if (track == nullptr) {
    return q;
  }
  const auto bcd = [](int32_t value) {
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
  };
  const auto putTime = [&](uint8_t* field, int32_t frames) {
    field[0] = bcd(frames / (60 * 75));
    field[1] = bcd(frames / 75 % 60);
    field[2] = bcd(frames % 75);
  };
  q[0] = static_cast<uint8_t>(controlBits(track->audio, track->preEmphasis) << 4 | 0x1);
  q[1] = bcd(track->number);
  q[2] = 1;
  putTime(q.data() + 3, lsn - track->startLsn);
  putTime(q.data() + 7, lsn + kMsfOffset);
  return q;
}

std::vector<uint8_t> SimulatedDisc::tocFormat5() const {
  std::vector<std::string> titles{title_};
  std::vector<std::string> performers{performer_};
  for (const Track& track : tracks_) {
    titles.push_back(track.title);
    performers.emplace_back();
  }
  const std::vector<uint8_t> packs = cdTextPacks(tracks_.front().number, titles, performers);
  std::vector<uint8_t> out(4, 0);
  out.insert(out.end(), packs.begin(), packs.end());
  putBigEndian16(out.data(), out.size() - 2);
  return out;
}
