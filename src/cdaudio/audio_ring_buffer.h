#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The bounded queue of PCM bytes between the reader thread and the sink thread.
//
// Its contents belong to one generation of playback. reset() empties it and
// starts the next generation; writes and reads for any other generation are
// refused, so a disc read that was under way when the listener moved on never
// reaches the sink, and a sink still playing the old position takes nothing of
// the new one. The one writer waits until there is room for all it writes, so
// that it wakes once a chunk rather than at every read; a reader never waits.
//
// The writer puts its bytes straight into the buffer: reserve() hands it the
// room, which it fills without the lock held (a disc read may take seconds),
// and commit() appends them. There is no copy of the sound on the way.
class AudioRingBuffer {
 public:
  // Room at the end of the buffer: one piece, or two when it wraps round.
  struct Room {
    std::span<std::byte> first;
    std::span<std::byte> second;
  };

  explicit AudioRingBuffer(std::size_t capacityBytes);

  // Empties the buffer, wakes a waiting writer and returns the new generation.
  uint64_t reset();
  uint64_t generation() const;
  std::size_t capacity() const { return bytes_.size(); }

  // Waits for room for `bytes` (at most the capacity) and hands it over for
  // the writer to fill; nothing once `generation` is over. Each reserve() is
  // followed by commit() before the next.
  std::optional<Room> reserve(uint64_t generation, std::size_t bytes);
  // Appends the room last reserved, now filled; false, with nothing appended,
  // once `generation` is over.
  bool commit(uint64_t generation);
  // Marks the end of `generation`'s data.
  void finish(uint64_t generation);

  // Takes up to out.size() bytes of `generation` without waiting; returns how many.
  std::size_t read(uint64_t generation, std::span<std::byte> out);
  // Whether `generation` has ended and all of its data was taken.
  bool drained(uint64_t generation) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable roomFreed_;
  std::vector<std::byte> bytes_;
  std::size_t head_ = 0;  // next byte to read
  std::size_t size_ = 0;
  uint64_t generation_ = 0;
  bool finished_ = false;
  std::size_t roomWanted_ = 0;  // by the waiting writer, 0 without one
  std::size_t reserved_ = 0;    // handed to the writer, not yet committed
};
