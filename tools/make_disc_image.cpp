// SPDX-License-Identifier: GPL-3.0-or-later
// make-disc-image: writes a CD image as a .cue sheet or a cdrdao .toc sheet with a
// raw .bin beside it, or as a single Nero .nrg file.
//
// Every audio track holds one continuous sine tone of its own, so a recording of
// the player's output tells which track was playing. The tone of each track is
// also written to a sidecar file, "<name>.tones", one "track frequency_hz" a line.
// Tracks have no fades: consecutive tracks join sample for sample.
//
// With --noise SEED, each channel gets seeded white noise on top of the tone, so
// that no two sectors of the disc are alike and a sector read from the wrong
// place, repeated, byte-swapped or with its channels swapped is told apart from
// the right one byte for byte; a pure tone repeats every few sectors.
//
// With --rip FORMAT, the same disc is also written as a ripping tool would
// write it: NAME-rip.cue and the files it names, holding the same sound.

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kFramesPerSecond = 75;
constexpr int kSectorBytes = 2352;
constexpr int kSampleRate = 44100;
constexpr int kSamplesPerFrame = kSampleRate / kFramesPerSecond;  // stereo pairs
constexpr int kMaxTracks = 99;
// 99:59:74, the last address a cue sheet can give.
constexpr int64_t kMaxDiscFrames = (99 * 60 + 59) * kFramesPerSecond + 74;
constexpr double kAmplitude = 0.3 * 32767.0;
// Peak of the added noise: well below the tone, so the tone is still heard.
constexpr int kNoisePeak = 0x7FF;
// Logical block 0 is at 00:02:00 in the address a data sector carries.
constexpr int kAddressOffsetFrames = 150;

constexpr int kExitUsage = 2;
constexpr int kExitIo = 1;

// The tone of audio track k (counting from 1): 40 Hz apart, 240 Hz to 4160 Hz.
double toneHz(int track) {
  return 200.0 + 40.0 * track;
}

constexpr std::string_view kUsage =
    "usage: make-disc-image --out DIR/NAME.cue|DIR/NAME.toc|DIR/NAME.nrg\n"
    "                       (--track-ms N | --track-frames N)...\n"
    "                       [--data-track-frames N] [--title T] [--performer P]\n"
    "                       [--track-title T]... [--tone HZ]... [--pre-emphasis]...\n"
    "                       [--noise SEED] [--data-first | --data-after K]\n"
    "                       [--rip wav|flac|aiff|motorola|binary [--rip-per-track]\n"
    "                        [--rip-pregap-frames N] [--rip-folder SUB] [--rip-absolute]\n"
    "                        [--rip-windows]\n"
    "                        [--rip-style bom|cr|crlf|lower]...]\n"
    "\n"
    "For a .cue or .toc, writes the sheet, NAME.bin (raw 2352-byte sectors, 16-bit\n"
    "little-endian stereo at 44100 Hz) and NAME.tones next to each other. A .nrg is\n"
    "a Nero disc-at-once image: the same sectors after the first track's 2 s pregap\n"
    "of silence, then its Nero chunks; NAME.tones is written beside it.\n"
    "\n"
    "  --out PATH             the image to write: a .cue sheet, a cdrdao .toc or a\n"
    "                         Nero .nrg; the .bin and .tones get its name\n"
    "  --track-ms N           one audio track of N ms, rounded to whole frames (75/s)\n"
    "  --track-frames N       one audio track of N frames\n"
    "  --data-track-frames N  append a MODE1/2352 data track of N frames (not .nrg)\n"
    "  --title T              disc title (CD-TEXT, .cue or .toc)\n"
    "  --performer P          disc performer (CD-TEXT, .cue or .toc)\n"
    "  --track-title T        title of the audio track given just before (CD-TEXT,\n"
    "                         .cue or .toc); texts are written byte for byte\n"
    "  --tone HZ              the tone of the audio track given just before, in\n"
    "                         whole hertz below 22050, in place of its own\n"
    "  --pre-emphasis         flag the audio track given just before as mastered\n"
    "                         with pre-emphasis (FLAGS PRE in a .cue, PRE_EMPHASIS\n"
    "                         in a .toc, control bit 1 in a .nrg); its sound is\n"
    "                         written as it is, not emphasised\n"
    "  --noise SEED           add white noise drawn from this seed (a whole\n"
    "                         number) to every sample of each channel: no two\n"
    "                         sectors of the disc are alike\n"
    "  --data-first           put the data track before the audio tracks\n"
    "  --data-after K         put the data track after audio track K (.cue or .toc,\n"
    "                         no rip)\n"
    "  --rip FORMAT           also write the disc as a rip (.cue only): NAME-rip.cue\n"
    "                         naming audio files of this format (WAV, FLAC, AIFF,\n"
    "                         big-endian raw CD audio, or little-endian raw) and a\n"
    "                         NAME-rip-data.bin for the data track\n"
    "  --rip-per-track        one audio file a track, NAME-rip-NN.EXT\n"
    "  --rip-pregap-frames N  an INDEX 00 N frames before each audio track after the\n"
    "                         first; with --rip-per-track at the end of the file before\n"
    "  --rip-folder SUB       the rip's files in the sub-folder SUB of the sheet's\n"
    "  --rip-absolute         the rip's sheet names its files by absolute path\n"
    "  --rip-windows          the rip's sheet names its files as Windows rippers do:\n"
    "                         SUB\\FILE; with --rip-absolute C:\\Music\\[SUB\\]FILE\n"
    "  --rip-style S          the rip's sheet with a UTF-8 byte-order mark (bom), CR\n"
    "                         or CRLF line ends (cr, crlf), or in lower case (lower)\n"
    "  --help                 show this text\n"
    "\n"
    "Audio track k is one continuous sine tone of 200 + 40*k Hz at 0.3 of full\n"
    "scale, without fades. NAME.tones lists \"k frequency_hz\", one track a line.\n"
    "The same options and SEED write the same bytes.\n";

struct UsageError {
  std::string message;
};

enum class ImageFormat { kCue, kToc, kNrg };

struct Options {
  std::filesystem::path outPath;
  ImageFormat format = ImageFormat::kCue;
  std::vector<int64_t> audioTrackFrames;
  int64_t dataTrackFrames = 0;
  std::string title;
  std::string performer;
  std::map<std::size_t, std::string> trackTitles;  // by audio track, counting from 0
  std::map<std::size_t, double> trackTones;        // the same
  std::vector<bool> preEmphasis;                   // the same, one for each audio track
  std::optional<uint64_t> noiseSeed;
  bool dataFirst = false;
  std::optional<std::size_t> dataAfter;  // the audio tracks before the data track
  std::string rip;                       // empty: no rip
  bool ripPerTrack = false;
  int64_t ripPregapFrames = 0;
  std::string ripFolder;
  bool ripAbsolute = false;
  bool ripWindows = false;
  std::vector<std::string> ripStyles;
  bool help = false;
};

int64_t parseCount(std::string_view option, std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw UsageError{std::string(option) + " needs a whole number of 0 or more, not \"" +
                     std::string(text) + "\""};
  }
  return value;
}

// Cue sheets have no escape for quotation marks, and one line holds one value.
std::string parseCueText(std::string_view option, std::string_view text) {
  if (text.find_first_of("\"\r\n") != std::string_view::npos) {
    throw UsageError{std::string(option) + " may not contain quotation marks or line breaks"};
  }
  return std::string(text);
}

Options parseOptions(const std::vector<std::string_view>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help" || option == "-h") {
      options.help = true;
      return options;
    }
    if (option == "--pre-emphasis") {
      if (options.audioTrackFrames.empty()) {
        throw UsageError{"--pre-emphasis follows the --track-ms or --track-frames it flags"};
      }
      options.preEmphasis.resize(options.audioTrackFrames.size());
      options.preEmphasis.back() = true;
      continue;
    }
    if (option == "--data-first" || option == "--rip-per-track" || option == "--rip-absolute" ||
        option == "--rip-windows") {
      (option == "--data-first"      ? options.dataFirst
       : option == "--rip-per-track" ? options.ripPerTrack
       : option == "--rip-absolute"  ? options.ripAbsolute
                                     : options.ripWindows) = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      throw UsageError{"unknown option or missing value: " + std::string(option)};
    }
    const std::string_view value = args[++i];
    if (option == "--out") {
      options.outPath = std::filesystem::path(std::string(value));
    } else if (option == "--track-ms") {
      // Round half up to whole frames without going through floating point.
      const int64_t ms = parseCount(option, value);
      if (ms > kMaxDiscFrames * 1000 / kFramesPerSecond + 1) {
        throw UsageError{"--track-ms " + std::string(value) + " is longer than a disc"};
      }
      const int64_t frames = (ms * kFramesPerSecond * 2 + 1000) / 2000;
      if (frames == 0) {
        throw UsageError{"--track-ms " + std::string(value) + " is shorter than one frame"};
      }
      options.audioTrackFrames.push_back(frames);
    } else if (option == "--track-frames") {
      const int64_t frames = parseCount(option, value);
      if (frames == 0) {
        throw UsageError{"--track-frames needs at least 1 frame"};
      }
      options.audioTrackFrames.push_back(frames);
    } else if (option == "--data-track-frames") {
      options.dataTrackFrames = parseCount(option, value);
      if (options.dataTrackFrames == 0) {
        throw UsageError{"--data-track-frames needs at least 1 frame"};
      }
    } else if (option == "--data-after") {
      options.dataAfter = static_cast<std::size_t>(parseCount(option, value));
    } else if (option == "--rip") {
      options.rip = std::string(value);
      if (options.rip != "wav" && options.rip != "flac" && options.rip != "aiff" &&
          options.rip != "motorola" && options.rip != "binary") {
        throw UsageError{"--rip takes wav, flac, aiff, motorola or binary"};
      }
    } else if (option == "--rip-pregap-frames") {
      options.ripPregapFrames = parseCount(option, value);
    } else if (option == "--rip-folder") {
      options.ripFolder = parseCueText(option, value);
    } else if (option == "--rip-style") {
      if (value != "bom" && value != "cr" && value != "crlf" && value != "lower") {
        throw UsageError{"--rip-style takes bom, cr, crlf or lower"};
      }
      options.ripStyles.emplace_back(value);
    } else if (option == "--noise") {
      options.noiseSeed = static_cast<uint64_t>(parseCount(option, value));
    } else if (option == "--title") {
      options.title = parseCueText(option, value);
    } else if (option == "--performer") {
      options.performer = parseCueText(option, value);
    } else if (option == "--track-title") {
      if (options.audioTrackFrames.empty()) {
        throw UsageError{"--track-title follows the --track-ms or --track-frames it names"};
      }
      options.trackTitles[options.audioTrackFrames.size() - 1] = parseCueText(option, value);
    } else if (option == "--tone") {
      if (options.audioTrackFrames.empty()) {
        throw UsageError{"--tone follows the --track-ms or --track-frames it names"};
      }
      const int64_t hz = parseCount(option, value);
      if (hz == 0 || hz >= kSampleRate / 2) {
        throw UsageError{"--tone needs a frequency from 1 Hz to 22049 Hz"};
      }
      options.trackTones[options.audioTrackFrames.size() - 1] = static_cast<double>(hz);
    } else {
      throw UsageError{"unknown option: " + std::string(option)};
    }
  }
  if (options.outPath.empty()) {
    throw UsageError{"--out is required"};
  }
  const std::filesystem::path extension = options.outPath.extension();
  if (extension == ".cue") {
    options.format = ImageFormat::kCue;
  } else if (extension == ".toc") {
    options.format = ImageFormat::kToc;
  } else if (extension == ".nrg") {
    options.format = ImageFormat::kNrg;
  } else {
    throw UsageError{"--out must name a .cue, a .toc or a .nrg file"};
  }
  if (options.format == ImageFormat::kNrg &&
      (!options.title.empty() || !options.performer.empty() || !options.trackTitles.empty())) {
    throw UsageError{"--title, --performer and --track-title are written to .cue and .toc only"};
  }
  // libcdio gives every track of a disc-at-once Nero image the first track's mode.
  if (options.format == ImageFormat::kNrg && options.dataTrackFrames > 0) {
    throw UsageError{"a .nrg image holds audio tracks only"};
  }
  if (options.audioTrackFrames.empty()) {
    throw UsageError{"at least one --track-ms or --track-frames is required"};
  }
  if (!options.rip.empty() && options.format != ImageFormat::kCue) {
    throw UsageError{"--rip is written beside a .cue only"};
  }
  if (options.dataFirst && options.format == ImageFormat::kNrg) {
    throw UsageError{"a .nrg image holds audio tracks only"};
  }
  if (options.dataAfter &&
      (options.dataFirst || options.dataTrackFrames == 0 || !options.rip.empty() ||
       *options.dataAfter == 0 || *options.dataAfter >= options.audioTrackFrames.size())) {
    throw UsageError{
        "--data-after K needs a data track, no --data-first or --rip, and audio on both sides"};
  }
  for (const int64_t frames : options.audioTrackFrames) {
    if (options.ripPregapFrames >= frames) {
      throw UsageError{"--rip-pregap-frames must be shorter than every track"};
    }
  }
  options.preEmphasis.resize(options.audioTrackFrames.size());
  const auto trackCount = options.audioTrackFrames.size() + (options.dataTrackFrames > 0 ? 1U : 0U);
  if (trackCount > kMaxTracks) {
    throw UsageError{"a disc holds at most 99 tracks"};
  }
  int64_t discFrames = options.dataTrackFrames;
  for (const int64_t frames : options.audioTrackFrames) {
    discFrames += frames;
  }
  if (discFrames > kMaxDiscFrames) {
    throw UsageError{"the tracks add up to more than 99:59:74"};
  }
  return options;
}

std::string msf(int64_t frame) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d",
                static_cast<int>(frame / (int64_t{60} * kFramesPerSecond)),
                static_cast<int>(frame / kFramesPerSecond % 60),
                static_cast<int>(frame % kFramesPerSecond));
  return text.data();
}

uint8_t bcd(int64_t value) {
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

void putSample(std::vector<char>& sector, std::size_t at, int16_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  sector[at] = static_cast<char>(bits & 0xFF);
  sector[at + 1] = static_cast<char>(bits >> 8);
}

// SplitMix64: the same numbers from the same seed on every machine, unlike the
// standard library's distributions.
class NoiseSource {
 public:
  explicit NoiseSource(uint64_t seed) : state_(seed) {}

  // A value in [-kNoisePeak, kNoisePeak].
  int next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<int>(z % (2 * kNoisePeak + 1)) - kNoisePeak;
  }

 private:
  uint64_t state_;
};

// One track's tone, both channels alike, its phase counted from the track's
// start; with a noise source, each channel's own noise on top.
void writeAudioTrack(std::ofstream& bin, double hz, int64_t frames, NoiseSource* noise) {
  std::vector<char> sector(kSectorBytes);
  const double step = 2.0 * std::numbers::pi * hz / kSampleRate;
  int64_t sampleIndex = 0;
  for (int64_t frame = 0; frame < frames; ++frame) {
    for (int i = 0; i < kSamplesPerFrame; ++i, ++sampleIndex) {
      const double phase = step * static_cast<double>(sampleIndex % kSampleRate);
      const auto tone = static_cast<int>(std::lround(kAmplitude * std::sin(phase)));
      const int left = tone + (noise != nullptr ? noise->next() : 0);
      const int right = tone + (noise != nullptr ? noise->next() : 0);
      putSample(sector, static_cast<std::size_t>(i) * 4, static_cast<int16_t>(left));
      putSample(sector, static_cast<std::size_t>(i) * 4 + 2, static_cast<int16_t>(right));
    }
    bin.write(sector.data(), kSectorBytes);
  }
}

// Mode 1 sectors of zeros with their sync pattern and header; EDC/ECC left zero.
void writeDataTrack(std::ofstream& bin, int64_t firstFrame, int64_t frames) {
  std::vector<char> sector(kSectorBytes, 0);
  for (int i = 1; i <= 10; ++i) {
    sector[static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
  }
  sector[15] = 1;
  for (int64_t frame = firstFrame; frame < firstFrame + frames; ++frame) {
    const int64_t address = frame + kAddressOffsetFrames;
    sector[12] = static_cast<char>(bcd(address / (int64_t{60} * kFramesPerSecond)));
    sector[13] = static_cast<char>(bcd(address / kFramesPerSecond % 60));
    sector[14] = static_cast<char>(bcd(address % kFramesPerSecond));
    bin.write(sector.data(), kSectorBytes);
  }
}

struct TrackLayout {
  int number = 0;
  bool audio = true;
  bool preEmphasis = false;
  double toneHz = 0.0;
  int64_t start = 0;  // frames from the start of the disc
  int64_t frames = 0;
};

std::vector<TrackLayout> layTracks(const Options& options) {
  std::vector<TrackLayout> tracks;
  int64_t start = 0;
  const auto audioTrack = [&](std::size_t i) {
    const int number = static_cast<int>(tracks.size()) + 1;
    const auto tone = options.trackTones.find(i);
    return TrackLayout{number,
                       true,
                       options.preEmphasis[i],
                       tone == options.trackTones.end() ? toneHz(number) : tone->second,
                       start,
                       options.audioTrackFrames[i]};
  };
  if (options.dataFirst && options.dataTrackFrames > 0) {
    tracks.push_back({1, false, false, 0.0, 0, options.dataTrackFrames});
    start = options.dataTrackFrames;
  }
  for (std::size_t i = 0; i < options.audioTrackFrames.size(); ++i) {
    if (options.dataAfter == i) {
      tracks.push_back(
          {static_cast<int>(tracks.size()) + 1, false, false, 0.0, start, options.dataTrackFrames});
      start += options.dataTrackFrames;
    }
    tracks.push_back(audioTrack(i));
    start += options.audioTrackFrames[i];
  }
  if (options.dataTrackFrames > 0 && !options.dataFirst && !options.dataAfter) {
    tracks.push_back(
        {static_cast<int>(tracks.size()) + 1, false, false, 0.0, start, options.dataTrackFrames});
  }
  return tracks;
}

const std::string* trackTitle(const Options& options, const TrackLayout& track) {
  if (!track.audio) {
    return nullptr;
  }
  const int dataBefore =
      options.dataTrackFrames > 0 &&
              (options.dataFirst || (options.dataAfter && static_cast<std::size_t>(track.number) >
                                                              *options.dataAfter + 1))
          ? 1
          : 0;
  const auto title =
      options.trackTitles.find(static_cast<std::size_t>(track.number - dataBefore) - 1);
  return title == options.trackTitles.end() ? nullptr : &title->second;
}

// One CD_TEXT block of a .toc sheet, in language 0.
void writeTocText(std::ostream& sheet,
                  const std::vector<std::pair<const char*, std::string>>& fields,
                  bool languageMap) {
  sheet << "CD_TEXT {\n";
  if (languageMap) {
    sheet << "  LANGUAGE_MAP { 0 : EN }\n";
  }
  sheet << "  LANGUAGE 0 {\n";
  for (const auto& [keyword, value] : fields) {
    sheet << "    " << keyword << " \"" << value << "\"\n";
  }
  sheet << "  }\n}\n";
}

void writeCueSheet(std::ostream& sheet, const Options& options, const std::string& binName,
                   const std::vector<TrackLayout>& tracks) {
  if (!options.performer.empty()) {
    sheet << "PERFORMER \"" << options.performer << "\"\n";
  }
  if (!options.title.empty()) {
    sheet << "TITLE \"" << options.title << "\"\n";
  }
  sheet << "FILE \"" << binName << "\" BINARY\n";
  for (const TrackLayout& track : tracks) {
    std::array<char, 32> header{};
    std::snprintf(header.data(), header.size(), "  TRACK %02d %s\n", track.number,
                  track.audio ? "AUDIO" : "MODE1/2352");
    sheet << header.data();
    if (const std::string* title = trackTitle(options, track)) {
      sheet << "    TITLE \"" << *title << "\"\n";
    }
    if (track.preEmphasis) {
      sheet << "    FLAGS PRE\n";
    }
    sheet << "    INDEX 01 " << msf(track.start) << "\n";
  }
}

void writeTocSheet(std::ostream& sheet, const Options& options, const std::string& binName,
                   const std::vector<TrackLayout>& tracks) {
  const bool allAudio =
      std::all_of(tracks.begin(), tracks.end(), [](const TrackLayout& t) { return t.audio; });
  sheet << (allAudio ? "CD_DA\n" : "CD_ROM\n");
  // A .toc names a track only when the disc has a CD_TEXT block of its own.
  const bool named =
      !options.title.empty() || !options.performer.empty() || !options.trackTitles.empty();
  if (named) {
    std::vector<std::pair<const char*, std::string>> fields;
    if (!options.title.empty()) {
      fields.emplace_back("TITLE", options.title);
    }
    if (!options.performer.empty()) {
      fields.emplace_back("PERFORMER", options.performer);
    }
    writeTocText(sheet, fields, true);
  }
  for (const TrackLayout& track : tracks) {
    // libcdio reads a data track's raw sectors from a FILE line as well.
    sheet << "\nTRACK " << (track.audio ? "AUDIO" : "MODE1_RAW") << "\n";
    if (track.preEmphasis) {
      sheet << "PRE_EMPHASIS\n";
    }
    if (const std::string* title = trackTitle(options, track)) {
      writeTocText(sheet, {{"TITLE", *title}}, false);
    }
    sheet << "FILE \"" << binName << "\" " << msf(track.start) << ' ' << msf(track.frames) << "\n";
  }
}

// --- Nero images: the sectors, then chunks of big-endian fields, then a
// "NER5" trailer holding where the chunks start.

// A disc-at-once image begins with track 1's pregap; libcdio reads sector lsn
// at (lsn + 150) * 2352.
constexpr int64_t kNeroPregapFrames = 150;
// libcdio refuses an image whose chunks and trailer are longer than this.
constexpr std::size_t kMaxNeroFooterBytes = 4096;
constexpr uint8_t kNeroAudioTrackMode = 0x07;
constexpr uint8_t kLeadOutTrack = 0xAA;

class BigEndianBytes {
 public:
  void bytes(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void u8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void u16(uint16_t value) { unsignedValue(value, 2); }
  void u32(uint32_t value) { unsignedValue(value, 4); }
  void u64(uint64_t value) { unsignedValue(value, 8); }
  void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
  void le32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      u8(static_cast<uint8_t>(value >> (8 * i)));
    }
  }

  // A chunk: its four-letter name and the big-endian length of what follows.
  void chunk(std::string_view name, std::size_t length) {
    bytes(name);
    u32(static_cast<uint32_t>(length));
  }

  const std::vector<char>& data() const { return bytes_; }

 private:
  void unsignedValue(uint64_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
      u8(static_cast<uint8_t>(value >> shift));
    }
  }

  std::vector<char> bytes_;
};

// Everything after the sectors of a disc-at-once audio image: where each track
// and index starts (CUEX), the tracks' modes and byte offsets (DAOX), one
// session (SINF), an audio CD (MTYP), the end (END!) and the trailer.
std::vector<char> neroFooter(const std::vector<TrackLayout>& tracks) {
  const auto byteOffset = [](int64_t frame) {
    return static_cast<uint64_t>(frame + kNeroPregapFrames) * kSectorBytes;
  };
  const int64_t discFrames = tracks.back().start + tracks.back().frames;
  const uint64_t footerStart = byteOffset(discFrames);
  const auto lastTrack = static_cast<uint8_t>(tracks.back().number);
  BigEndianBytes out;

  // Entries: control and ADR (0x01 audio, 0x11 audio with pre-emphasis),
  // track and index in BCD, a zero, the lsn. The lead-in and track 1's index
  // 0 are at -150; the lead-out ends the list.
  const auto cueEntry = [&out](uint8_t track, uint8_t index, int64_t lsn,
                               bool preEmphasis = false) {
    out.u8(preEmphasis ? 0x11 : 0x01);
    out.u8(track);
    out.u8(index);
    out.u8(0);
    out.i32(static_cast<int32_t>(lsn));
  };
  out.chunk("CUEX", 8 * (2 * tracks.size() + 2));
  cueEntry(0, 0, -kNeroPregapFrames);
  for (const TrackLayout& track : tracks) {
    cueEntry(bcd(track.number), 0, track.number == 1 ? -kNeroPregapFrames : track.start,
             track.preEmphasis);
    cueEntry(bcd(track.number), 1, track.start, track.preEmphasis);
  }
  cueEntry(kLeadOutTrack, 1, discFrames);

  // A 22-byte head (its own length little-endian, no catalogue number, a zero,
  // table-of-contents type 0 for audio, first and last track), then 42 bytes a
  // track (no ISRC, sector size, mode, three zeros, offsets of index 0, index 1
  // and the track's end).
  const std::size_t daoLength = 22 + 42 * tracks.size();
  out.chunk("DAOX", daoLength);
  out.le32(static_cast<uint32_t>(daoLength));
  out.zeros(13 + 1);
  out.u16(0);
  out.u8(1);
  out.u8(lastTrack);
  for (const TrackLayout& track : tracks) {
    out.zeros(12);
    out.u16(kSectorBytes);
    out.u8(kNeroAudioTrackMode);
    out.zeros(3);
    out.u64(track.number == 1 ? 0 : byteOffset(track.start));
    out.u64(byteOffset(track.start));
    out.u64(byteOffset(track.start + track.frames));
  }

  out.chunk("SINF", 4);
  out.u32(lastTrack);  // tracks in the session
  out.chunk("MTYP", 4);
  out.u32(1);
  out.chunk("END!", 0);
  out.bytes("NER5");
  out.u64(footerStart);
  return out.data();
}

// --- Rips: the disc's sectors again, in the files a ripping tool writes.

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// Writes frames [from, from + frames) of the .bin to `path` in the rip's format.
void writeRipFile(const std::filesystem::path& bin, const std::filesystem::path& path,
                  const std::string& format, int64_t from, int64_t frames) {
  std::ifstream in(bin, std::ios::binary);
  in.seekg(from * kSectorBytes);
  std::vector<char> bytes(static_cast<std::size_t>(frames * kSectorBytes));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    throw std::runtime_error("cannot read back " + bin.string());
  }
  if (format == "binary" || format == "motorola") {
    if (format == "motorola") {
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
      }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path.string());
    }
    return;
  }
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  info.format = (format == "wav"    ? SF_FORMAT_WAV
                 : format == "flac" ? SF_FORMAT_FLAC
                                    : SF_FORMAT_AIFF) |
                SF_FORMAT_PCM_16;
  const std::unique_ptr<SNDFILE, SndfileCloser> out(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  }
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i])) |
                             static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  const auto pairs = static_cast<sf_count_t>(samples.size() / 2);
  if (sf_writef_short(out.get(), samples.data(), pairs) != pairs) {
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(out.get()));
  }
}

// The sheet in the rip's styles: keywords (all outside quotes) in lower case,
// its line ends, a byte-order mark.
std::string styled(const std::string& sheet, const std::vector<std::string>& styles) {
  const auto has = [&](const char* style) {
    return std::find(styles.begin(), styles.end(), style) != styles.end();
  };
  std::string text;
  bool quoted = false;
  for (const char c : sheet) {
    quoted = c == '"' ? !quoted : quoted;
    if (c == '\n') {
      text += has("cr") ? "\r" : has("crlf") ? "\r\n" : "\n";
    } else {
      text += has("lower") && !quoted
                  ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                  : c;
    }
  }
  return (has("bom") ? "\xEF\xBB\xBF" : "") + text;
}

void writeRip(const Options& options, const std::filesystem::path& bin,
              const std::vector<TrackLayout>& tracks) {
  const std::filesystem::path sheetPath =
      options.outPath.parent_path() / (options.outPath.stem().string() + "-rip.cue");
  const std::filesystem::path folder = options.ripFolder.empty()
                                           ? options.outPath.parent_path()
                                           : options.outPath.parent_path() / options.ripFolder;
  std::filesystem::create_directories(folder);
  const std::string extension = options.rip == "wav"    ? ".wav"
                                : options.rip == "flac" ? ".flac"
                                : options.rip == "aiff" ? ".aiff"
                                                        : ".bin";
  const std::string type = options.rip == "binary"     ? "BINARY"
                           : options.rip == "motorola" ? "MOTOROLA"
                           : options.rip == "aiff"     ? "AIFF"
                                                       : "WAVE";
  const auto nameOf = [&](const std::string& file) {
    if (options.ripWindows) {
      const std::string relative =
          options.ripFolder.empty() ? file : options.ripFolder + "\\" + file;
      return options.ripAbsolute ? "C:\\Music\\" + relative : relative;
    }
    if (options.ripAbsolute) {
      return std::filesystem::absolute(folder / file).lexically_normal().string();
    }
    return options.ripFolder.empty() ? file : options.ripFolder + "/" + file;
  };
  const std::string stem = options.outPath.stem().string() + "-rip";
  std::string sheet;
  if (!options.performer.empty()) {
    sheet += "PERFORMER \"" + options.performer + "\"\n";
  }
  if (!options.title.empty()) {
    sheet += "TITLE \"" + options.title + "\"\n";
  }
  std::string currentFile;
  int64_t fileStart = 0;  // the disc frame the current file starts at
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const TrackLayout& track = tracks[i];
    std::string file;
    int64_t from = track.start;
    int64_t frames = track.frames;
    if (!track.audio) {
      file = stem + "-data.bin";
    } else if (options.ripPerTrack) {
      std::array<char, 8> number{};
      std::snprintf(number.data(), number.size(), "-%02d", track.number);
      file = stem;
      file += number.data();
      file += extension;
    } else {
      file = stem + extension;
      from = 0;
      frames = 0;
      for (const TrackLayout& other : tracks) {
        if (other.audio) {
          from = frames == 0 ? other.start : from;
          frames += other.frames;
        }
      }
    }
    const bool pregap = track.audio && options.ripPregapFrames > 0 && i > 0 && tracks[i - 1].audio;
    if (pregap && file != currentFile) {
      // The pregap at the end of the file before, as EAC writes it.
      sheet += "  TRACK " + std::string(track.number < 10 ? "0" : "") +
               std::to_string(track.number) + " AUDIO\n";
      if (const std::string* title = trackTitle(options, track)) {
        sheet += "    TITLE \"" + *title + "\"\n";
      }
      if (track.preEmphasis) {
        sheet += "    FLAGS PRE\n";
      }
      sheet += "    INDEX 00 " + msf(track.start - options.ripPregapFrames - fileStart) + "\n";
    }
    if (file != currentFile) {
      writeRipFile(bin, folder / file, track.audio ? options.rip : "binary", from, frames);
      sheet +=
          "FILE \"" + nameOf(file) + "\" " + (track.audio ? type : std::string("BINARY")) + "\n";
      currentFile = file;
      fileStart = from;
    }
    if (!(pregap && fileStart == track.start)) {
      sheet += "  TRACK " + std::string(track.number < 10 ? "0" : "") +
               std::to_string(track.number) + (track.audio ? " AUDIO\n" : " MODE1/2352\n");
      if (const std::string* title = trackTitle(options, track)) {
        sheet += "    TITLE \"" + *title + "\"\n";
      }
      if (track.preEmphasis) {
        sheet += "    FLAGS PRE\n";
      }
      if (pregap) {
        sheet += "    INDEX 00 " + msf(track.start - options.ripPregapFrames - fileStart) + "\n";
      }
    }
    sheet += "    INDEX 01 " + msf(track.start - fileStart) + "\n";
  }
  std::ofstream out(sheetPath, std::ios::binary | std::ios::trunc);
  out << styled(sheet, options.ripStyles);
  if (!out) {
    throw std::runtime_error("cannot write " + sheetPath.string());
  }
}

void writeDisc(const Options& options) {
  const bool nero = options.format == ImageFormat::kNrg;
  const std::vector<TrackLayout> tracks = layTracks(options);
  std::vector<char> footer;
  if (nero) {
    footer = neroFooter(tracks);
    if (footer.size() > kMaxNeroFooterBytes) {
      throw UsageError{"a .nrg image of " + std::to_string(tracks.size()) +
                       " tracks has more Nero chunks than libcdio reads"};
    }
  }

  std::filesystem::path dataPath = options.outPath;
  if (!nero) {
    dataPath.replace_extension(".bin");
  }
  std::filesystem::path tonesPath = options.outPath;
  tonesPath.replace_extension(".tones");

  if (options.outPath.has_parent_path()) {
    std::filesystem::create_directories(options.outPath.parent_path());
  }
  std::ofstream data(dataPath, std::ios::binary | std::ios::trunc);
  std::ofstream sheet;
  if (!nero) {
    sheet.open(options.outPath, std::ios::trunc);
  }
  std::ofstream tones(tonesPath, std::ios::trunc);
  if (!data || (!nero && !sheet) || !tones) {
    throw std::runtime_error("cannot create the files next to " + options.outPath.string());
  }

  if (nero) {
    const std::vector<char> silence(kSectorBytes, 0);
    for (int64_t frame = 0; frame < kNeroPregapFrames; ++frame) {
      data.write(silence.data(), kSectorBytes);
    }
  }
  std::optional<NoiseSource> noise;
  if (options.noiseSeed) {
    noise.emplace(*options.noiseSeed);
  }
  for (const TrackLayout& track : tracks) {
    if (track.audio) {
      tones << track.number << ' ' << track.toneHz << '\n';
      writeAudioTrack(data, track.toneHz, track.frames, noise ? &*noise : nullptr);
    } else {
      writeDataTrack(data, track.start, track.frames);
    }
  }
  const std::string binName = dataPath.filename().string();
  switch (options.format) {
    case ImageFormat::kCue:
      writeCueSheet(sheet, options, binName, tracks);
      break;
    case ImageFormat::kToc:
      writeTocSheet(sheet, options, binName, tracks);
      break;
    case ImageFormat::kNrg:
      data.write(footer.data(), static_cast<std::streamsize>(footer.size()));
      break;
  }

  data.close();
  sheet.close();
  tones.close();
  if (!data || (!nero && !sheet) || !tones) {
    throw std::runtime_error("writing the image failed next to " + options.outPath.string());
  }
  if (!options.rip.empty()) {
    writeRip(options, dataPath, tracks);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    const Options options = parseOptions(args);
    if (options.help) {
      std::cout << kUsage;
      return 0;
    }
    writeDisc(options);
  } catch (const UsageError& error) {
    std::cerr << "make-disc-image: " << error.message << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "make-disc-image: " << error.what() << "\n";
    return kExitIo;
  }
  return 0;
}
