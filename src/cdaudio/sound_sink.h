#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
  // Room in the output for up to `bytes`, in whole frames, for the caller to
  // fill in place; empty when the output takes nothing now. Each room is
  // followed by commit() before the next.
  virtual std::span<std::byte> room(int64_t bytes) = 0;
  // Hands over the first `bytes` (whole frames) of the room last given, now
  // filled; returns how many the output took: all of them, or none.
  virtual int64_t commit(int64_t bytes) = 0;
  // Microseconds of sound played since open().
  virtual int64_t processedUs() const = 0;
  // Whether the open output has stopped by itself or failed: the sound server
  // went away.
  virtual bool failed() const = 0;
  // Drops what the output still holds and closes it; nothing if not open.
  virtual void close() = 0;
};
