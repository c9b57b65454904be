// SPDX-License-Identifier: GPL-3.0-or-later
// tone-timeline: tells which generated track was heard when, from a recording.
//
// Every track of a generated disc is one sine tone of its own (the disc's
// ".tones" file lists them), so the dominant frequency of each stretch of a
// recording names the track that was playing. Prints one line per run of equal
// stretches: "START_MS END_MS LABEL", LABEL being a track number, "silence" or
// "unknown".

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Recording {
  int sampleRate = 0;
  int channels = 0;
  std::vector<double> mono;  // the channels averaged, full scale = 32768
};

uint32_t readLittle32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

uint16_t readLittle16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// A 16-bit PCM WAV file. A recorder that never learnt the length leaves the
// data chunk's size wrong, so the data runs to the end of the file.
Recording readWav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    throw std::runtime_error(path + " is not a WAV file");
  }
  Recording recording;
  int bitsPerSample = 0;
  size_t offset = 12;
  while (offset + 8 <= bytes.size()) {
    const uint32_t chunkSize = readLittle32(bytes.data() + offset + 4);
    const unsigned char* body = bytes.data() + offset + 8;
    if (std::memcmp(bytes.data() + offset, "fmt ", 4) == 0 && chunkSize >= 16) {
      recording.channels = readLittle16(body + 2);
      recording.sampleRate = static_cast<int>(readLittle32(body + 4));
      bitsPerSample = readLittle16(body + 14);
    } else if (std::memcmp(bytes.data() + offset, "data", 4) == 0) {
      if (bitsPerSample != 16 || recording.channels < 1) {
        throw std::runtime_error(path + ": only 16-bit PCM is understood");
      }
      const size_t available = bytes.size() - (offset + 8);
      const size_t size = chunkSize == 0 || chunkSize > available ? available : chunkSize;
      const size_t frameBytes = 2 * static_cast<size_t>(recording.channels);
      for (size_t at = 0; at + frameBytes <= size; at += frameBytes) {
        double sum = 0;
        for (int channel = 0; channel < recording.channels; ++channel) {
          sum += static_cast<int16_t>(readLittle16(body + at + 2 * static_cast<size_t>(channel)));
        }
        recording.mono.push_back(sum / recording.channels);
      }
      return recording;
    }
    offset += 8 + chunkSize + (chunkSize & 1);
  }
  throw std::runtime_error(path + " has no data chunk");
}

std::map<int, double> readTones(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  std::map<int, double> tones;
  int track = 0;
  double hz = 0;
  while (file >> track >> hz) {
    tones[track] = hz;
  }
  if (tones.empty()) {
    throw std::runtime_error(path + " lists no tones");
  }
  return tones;
}

std::string labelOf(const std::vector<double>& samples, size_t begin, size_t end, int sampleRate,
                    const std::map<int, double>& tones, double silenceRms) {
  double energy = 0;
  int crossings = 0;
  for (size_t at = begin; at < end; ++at) {
    energy += samples[at] * samples[at];
    if (at > begin && (samples[at - 1] < 0) != (samples[at] < 0)) {
      ++crossings;
    }
  }
  const double count = static_cast<double>(end - begin);
  if (std::sqrt(energy / count) < silenceRms) {
    return "silence";
  }
  const double hz = crossings / 2.0 / (count / sampleRate);
  std::string best = "unknown";
  double bestDistance = 15.0;  // tones are 40 Hz apart
  for (const auto& [track, toneHz] : tones) {
    const double distance = std::fabs(toneHz - hz);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = std::to_string(track);
    }
  }
  return best;
}

constexpr const char* kUsage =
    "usage: tone-timeline WAV TONES [WINDOW_MS]\n"
    "Prints \"START_MS END_MS LABEL\" for each run of WINDOW_MS stretches (default 50)\n"
    "of the same label: a track number from TONES, \"silence\" or \"unknown\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    const Recording recording = readWav(argv[1]);
    const auto tones = readTones(argv[2]);
    const int windowMs = argc == 4 ? std::stoi(argv[3]) : 50;
    if (windowMs <= 0) {
      throw std::runtime_error("the window must be at least 1 ms");
    }
    const size_t window =
        static_cast<size_t>(recording.sampleRate) * static_cast<size_t>(windowMs) / 1000;
    std::string runLabel;
    long runStart = 0;
    long at = 0;
    for (size_t begin = 0; begin + window <= recording.mono.size(); begin += window) {
      const std::string label =
          labelOf(recording.mono, begin, begin + window, recording.sampleRate, tones, 300.0);
      if (label != runLabel) {
        if (!runLabel.empty()) {
          std::printf("%ld %ld %s\n", runStart, at, runLabel.c_str());
        }
        runLabel = label;
        runStart = at;
      }
      at += windowMs;
    }
    if (!runLabel.empty()) {
      std::printf("%ld %ld %s\n", runStart, at, runLabel.c_str());
    }
  } catch (const std::exception& failure) {
    std::cerr << "tone-timeline: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
