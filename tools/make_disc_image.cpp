// make-disc-image: writes a CD image as a .cue sheet or a cdrdao .toc sheet with a
// raw .bin beside it.
//
// Every audio track holds one continuous sine tone of its own, so a recording of
// the player's output tells which track was playing. The tone of each track is
// also written to a sidecar file, "<name>.tones", one "track frequency_hz" a line.
// Tracks have no fades: consecutive tracks join sample for sample.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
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
// Logical block 0 is at 00:02:00 in the address a data sector carries.
constexpr int kAddressOffsetFrames = 150;

constexpr int kExitUsage = 2;
constexpr int kExitIo = 1;

// The tone of audio track k (counting from 1): 40 Hz apart, 240 Hz to 4160 Hz.
double toneHz(int track) {
  return 200.0 + 40.0 * track;
}

constexpr std::string_view kUsage =
    "usage: make-disc-image --out DIR/NAME.cue|DIR/NAME.toc (--track-ms N | --track-frames N)...\n"
    "                       [--data-track-frames N] [--title T] [--performer P]\n"
    "\n"
    "Writes the sheet, NAME.bin (raw 2352-byte sectors, 16-bit little-endian stereo\n"
    "at 44100 Hz) and NAME.tones next to each other.\n"
    "\n"
    "  --out PATH             the sheet to write, a .cue sheet or a cdrdao .toc; the\n"
    "                         .bin and .tones get its name\n"
    "  --track-ms N           one audio track of N ms, rounded to whole frames (75/s)\n"
    "  --track-frames N       one audio track of N frames\n"
    "  --data-track-frames N  append a MODE1/2352 data track of N frames\n"
    "  --title T              disc title (CD-TEXT, .cue only); tracks are titled \"Track k\"\n"
    "  --performer P          disc performer (CD-TEXT, .cue only)\n"
    "  --help                 show this text\n"
    "\n"
    "Audio track k is one continuous sine tone of 200 + 40*k Hz at 0.3 of full\n"
    "scale, without fades. NAME.tones lists \"k frequency_hz\", one track a line.\n";

struct UsageError {
  std::string message;
};

enum class SheetFormat { kCue, kToc };

struct Options {
  std::filesystem::path sheetPath;
  SheetFormat format = SheetFormat::kCue;
  std::vector<int64_t> audioTrackFrames;
  int64_t dataTrackFrames = 0;
  std::string title;
  std::string performer;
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
    if (i + 1 >= args.size()) {
      throw UsageError{"unknown option or missing value: " + std::string(option)};
    }
    const std::string_view value = args[++i];
    if (option == "--out") {
      options.sheetPath = std::filesystem::path(std::string(value));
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
    } else if (option == "--title") {
      options.title = parseCueText(option, value);
    } else if (option == "--performer") {
      options.performer = parseCueText(option, value);
    } else {
      throw UsageError{"unknown option: " + std::string(option)};
    }
  }
  if (options.sheetPath.empty()) {
    throw UsageError{"--out is required"};
  }
  if (options.sheetPath.extension() == ".toc") {
    options.format = SheetFormat::kToc;
    if (!options.title.empty() || !options.performer.empty()) {
      throw UsageError{"--title and --performer are written to .cue sheets only"};
    }
  } else if (options.sheetPath.extension() != ".cue") {
    throw UsageError{"--out must name a .cue or a .toc file"};
  }
  if (options.audioTrackFrames.empty()) {
    throw UsageError{"at least one --track-ms or --track-frames is required"};
  }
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
  std::snprintf(
      text.data(), text.size(), "%02d:%02d:%02d", static_cast<int>(frame / (60 * kFramesPerSecond)),
      static_cast<int>(frame / kFramesPerSecond % 60), static_cast<int>(frame % kFramesPerSecond));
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

// One track's tone, both channels alike, its phase counted from the track's start.
void writeAudioTrack(std::ofstream& bin, int track, int64_t frames) {
  std::vector<char> sector(kSectorBytes);
  const double step = 2.0 * std::numbers::pi * toneHz(track) / kSampleRate;
  int64_t sampleIndex = 0;
  for (int64_t frame = 0; frame < frames; ++frame) {
    for (int i = 0; i < kSamplesPerFrame; ++i, ++sampleIndex) {
      const double phase = step * static_cast<double>(sampleIndex % kSampleRate);
      const auto sample = static_cast<int16_t>(std::lround(kAmplitude * std::sin(phase)));
      putSample(sector, static_cast<std::size_t>(i) * 4, sample);
      putSample(sector, static_cast<std::size_t>(i) * 4 + 2, sample);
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
    sector[12] = static_cast<char>(bcd(address / (60 * kFramesPerSecond)));
    sector[13] = static_cast<char>(bcd(address / kFramesPerSecond % 60));
    sector[14] = static_cast<char>(bcd(address % kFramesPerSecond));
    bin.write(sector.data(), kSectorBytes);
  }
}

// One sheet line a track, in the sheet's format, for a track of `frames`
// starting `start` frames into the .bin.
class SheetWriter {
 public:
  SheetWriter(std::ofstream& sheet, const Options& options, std::string binName)
      : sheet_(sheet), format_(options.format), binName_(std::move(binName)) {
    if (format_ == SheetFormat::kToc) {
      sheet_ << (options.dataTrackFrames > 0 ? "CD_ROM\n" : "CD_DA\n");
      return;
    }
    if (!options.performer.empty()) {
      sheet_ << "PERFORMER \"" << options.performer << "\"\n";
    }
    if (!options.title.empty()) {
      sheet_ << "TITLE \"" << options.title << "\"\n";
    }
    sheet_ << "FILE \"" << binName_ << "\" BINARY\n";
  }

  void track(int number, bool audio, int64_t start, int64_t frames) {
    if (format_ == SheetFormat::kToc) {
      // libcdio reads a data track's raw sectors from a FILE line as well.
      sheet_ << "\nTRACK " << (audio ? "AUDIO" : "MODE1_RAW") << "\nFILE \"" << binName_ << "\" "
             << msf(start) << ' ' << msf(frames) << "\n";
      return;
    }
    std::array<char, 32> header{};
    std::snprintf(header.data(), header.size(), "  TRACK %02d %s\n", number,
                  audio ? "AUDIO" : "MODE1/2352");
    sheet_ << header.data() << "    TITLE \"Track " << number << "\"\n"
           << "    INDEX 01 " << msf(start) << "\n";
  }

 private:
  std::ofstream& sheet_;
  SheetFormat format_;
  std::string binName_;
};

void writeDisc(const Options& options) {
  std::filesystem::path binPath = options.sheetPath;
  binPath.replace_extension(".bin");
  std::filesystem::path tonesPath = options.sheetPath;
  tonesPath.replace_extension(".tones");

  if (options.sheetPath.has_parent_path()) {
    std::filesystem::create_directories(options.sheetPath.parent_path());
  }
  std::ofstream bin(binPath, std::ios::binary | std::ios::trunc);
  std::ofstream sheet(options.sheetPath, std::ios::trunc);
  std::ofstream tones(tonesPath, std::ios::trunc);
  if (!bin || !sheet || !tones) {
    throw std::runtime_error("cannot create the files next to " + options.sheetPath.string());
  }

  SheetWriter writer(sheet, options, binPath.filename().string());
  int64_t start = 0;
  int track = 1;
  for (const int64_t frames : options.audioTrackFrames) {
    writer.track(track, true, start, frames);
    tones << track << ' ' << toneHz(track) << '\n';
    writeAudioTrack(bin, track, frames);
    start += frames;
    ++track;
  }
  if (options.dataTrackFrames > 0) {
    writer.track(track, false, start, options.dataTrackFrames);
    writeDataTrack(bin, start, options.dataTrackFrames);
  }

  bin.close();
  sheet.close();
  tones.close();
  if (!bin || !sheet || !tones) {
    throw std::runtime_error("writing the image failed next to " + options.sheetPath.string());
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
