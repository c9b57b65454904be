#pragma once

#include <cstdint>

// Where the sink thread puts the sound: CD audio (16-bit little-endian stereo
// at 44.1 kHz) pushed into an output that plays it. Used from one thread only.
class SoundSink {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kBytesPerFrame = 4;

  virtual ~SoundSink() = default;

  // Opens the default output holding at most `bufferBytes`; false when there is
  // no output to open (no sound server, no device, or it failed to start).
  virtual bool open(int64_t bufferBytes) = 0;
  // Hands over up to `bytes`; returns how many the output took.
  virtual int64_t write(const char* data, int64_t bytes) = 0;
  // Microseconds of sound played since open().
  virtual int64_t processedUs() const = 0;
  // Whether the open output has stopped by itself or failed: the sound server
  // went away.
  virtual bool failed() const = 0;
  // Drops what the output still holds and closes it; nothing if not open.
  virtual void close() = 0;
};
