// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A disc in the simulated drive: a .cue sheet as make-disc-image writes it (one
// BINARY file of raw 2352-byte sectors, TRACK nn AUDIO or MODE1/2352, INDEX 01,
// TITLE, PERFORMER and FLAGS PRE), read as a drive reads the disc: its table of contents,
// its CD-TEXT packs and its raw sectors.
class SimulatedDisc {
 public:
  static constexpr int kSectorBytes = 2352;

  struct Track {
    int number = 0;
    bool audio = true;
    bool preEmphasis = false;  // FLAGS PRE in the sheet
    int32_t startLsn = 0;
    std::string title;
  };

  // The disc of this sheet; nullopt with `error` set when it cannot be read.
  static std::optional<SimulatedDisc> load(const std::string& sheetPath, std::string& error);

  SimulatedDisc(const SimulatedDisc&) = delete;
  SimulatedDisc& operator=(const SimulatedDisc&) = delete;
  SimulatedDisc(SimulatedDisc&& other) noexcept;
  SimulatedDisc& operator=(SimulatedDisc&& other) noexcept;
  ~SimulatedDisc();

  const std::vector<Track>& tracks() const { return tracks_; }
  int32_t leadOutLsn() const { return leadOutLsn_; }
  // The track holding this sector, or nullptr outside the disc.
  const Track* trackAt(int32_t lsn) const;
  // The track of this number, or nullptr.
  const Track* track(int number) const;
  // Reads one raw sector into out (kSectorBytes).
  bool readSector(int32_t lsn, std::span<uint8_t> out) const;

  // READ TOC/PMA/ATIP formats 0 (the tracks from `fromTrack` and the lead-out),
  // 1 (the first track of the last session), 2 (the full TOC: points A0, A1,
  // A2 and each track, in MSF) and 5 (CD-TEXT packs); nullopt for a track
  // number the disc does not hold.
  std::optional<std::vector<uint8_t>> tocFormat0(int fromTrack, bool msf) const;
  std::vector<uint8_t> tocFormat1(bool msf) const;
  std::vector<uint8_t> tocFormat2() const;
  std::vector<uint8_t> tocFormat5() const;
  // Whether the table of contents carries the tracks' pre-emphasis flags (on
  // by default); some discs flag it only in the Q sub-channel.
  void setTocShowsPreEmphasis(bool shows) { tocShowsPreEmphasis_ = shows; }
  // The formatted Q sub-channel (16 bytes) of this sector, which always
  // carries its track's control bits.
  std::array<uint8_t, 16> qSubchannel(int32_t lsn) const;

 private:
  SimulatedDisc() = default;
  uint8_t tocControl(const Track& track) const;

  std::string performer_;
  std::string title_;
  std::vector<Track> tracks_;
  int32_t leadOutLsn_ = 0;
  bool tocShowsPreEmphasis_ = true;
  int binFd_ = -1;
};

// The 4-byte address field of a TOC descriptor: LBA, or 0 M S F.
void putAddress(uint8_t* field, int32_t lsn, bool msf);
