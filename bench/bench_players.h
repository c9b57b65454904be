// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/disc_images.h"

// Header-only, shared by the benchmarks: the generated discs they play, and how
// the program and the reference players are started on them.
namespace bench_players {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// A temporary folder for a benchmark's discs and the program's files, removed
// with it.
class WorkFolder {
 public:
  WorkFolder() {
    if (!folder_.isValid()) {
      throw std::runtime_error("no temporary folder");
    }
  }
  fs::path path() const { return folder_.path().toStdString(); }

 private:
  QTemporaryDir folder_;
};

// A generated disc: the sheet, its raw PCM (.bin: 16-bit little-endian stereo
// at 44.1 kHz) and the same PCM as a WAV file.
struct Disc {
  fs::path cue;
  fs::path bin;
  fs::path wav;
};

// The first `bytes` of a file (all of it when 0).
inline std::vector<char> readBytes(const fs::path& path, std::size_t bytes = 0) {
  std::ifstream in(path, std::ios::binary);
  const std::size_t size = fs::file_size(path);
  std::vector<char> data(bytes > 0 ? std::min(bytes, size) : size);
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return data;
}

inline void writeWav(const fs::path& path, const std::vector<char>& pcm) {
  std::ofstream out(path, std::ios::binary);
  const auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out.put(static_cast<char>((value >> (8 * i)) & 0xffU));
    }
  };
  const auto size = static_cast<uint32_t>(pcm.size());
  out.write("RIFF", 4);
  put(36 + size, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4);         // the format chunk's size
  put(1, 2);          // PCM
  put(2, 2);          // channels
  put(kRate, 4);      // frames per second
  put(kRate * 4, 4);  // bytes per second
  put(4, 2);          // bytes per frame
  put(16, 2);         // bits per sample
  out.write("data", 4);
  put(size, 4);
  out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Generates `name`.cue/.bin/.tones in `folder`, tracks of `trackMs` each, and
// writes the first `wavMs` of its PCM (all when 0) to `name`.wav.
inline Disc makeDisc(const fs::path& folder, const std::string& name, int tracks, int trackMs,
                     int wavMs = 0) {
  Disc disc{folder / (name + ".cue"), folder / (name + ".bin"), folder / (name + ".wav")};
  QStringList arguments{QStringLiteral("--out"), QString::fromStdString(disc.cue.string())};
  for (int track = 0; track < tracks; ++track) {
    arguments << QStringLiteral("--track-ms") << QString::number(trackMs);
  }
  const DiscImages::Run generator = DiscImages::runGenerator(arguments);
  if (generator.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + generator.output.toStdString());
  }
  const std::size_t wavBytes = static_cast<std::size_t>(wavMs) * kRate / 1000 * 4;
  writeWav(disc.wav, readBytes(disc.bin, wavBytes));
  return disc;
}

// The program on a disc, with a settings folder and registry of its own in
// `folder`; the display and sound server are this process's.
inline std::vector<std::string> sonavelEnvironment(const Disc& disc, const fs::path& folder) {
  return {"SONAVEL_CDROM=" + disc.cue.string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
          "SONAVEL_REGISTRY_DIR=" + (folder / "registry").string()};
}

inline std::vector<std::string> paplayCommand(const Disc& disc) {
  return {"paplay", disc.wav.string()};
}

// mpv without a user's settings, video or terminal, playing the raw PCM.
inline std::vector<std::string> mpvCommand(const Disc& disc) {
  return {"mpv",
          "--no-config",
          "--no-video",
          "--no-terminal",
          "--demuxer=rawaudio",
          "--demuxer-rawaudio-rate=44100",
          "--demuxer-rawaudio-channels=2",
          "--ao=pulse",
          disc.bin.string()};
}

// Fails unless the sound server and the test desktop of scripts/run-benchmarks
// are there.
inline void requireServerAndDesktop(const char* bench) {
  if (std::getenv("PULSE_SERVER") == nullptr || std::getenv("DISPLAY") == nullptr) {
    throw std::runtime_error(std::string(bench) +
                             " needs PULSE_SERVER and DISPLAY; run it through run-benchmarks");
  }
}

}  // namespace bench_players
