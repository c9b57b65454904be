// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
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
// and the room's commit() appends them. There is no copy of the sound on the
// way.
class AudioRingBuffer {
 public:
  // Room at the end of the buffer, the writer's alone until it is committed
  // or dropped: one piece, or two when it wraps round. A room dropped without
  // commit() appends nothing; the writer holds one room at a time.
  class Room {
   public:
    Room(Room&& other) noexcept;
    Room& operator=(Room&&) = delete;
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room();

    std::span<std::byte> first() const { return first_; }
    std::span<std::byte> second() const { return second_; }
    // Appends the room, now filled; false, with nothing appended, once its
    // generation is over. Either way the room is spent: a second commit()
    // appends nothing.
    bool commit();

   private:
    friend class AudioRingBuffer;
    Room(AudioRingBuffer& ring, uint64_t generation, std::span<std::byte> first,
         std::span<std::byte> second);

    AudioRingBuffer* ring_;  // nullptr once spent, or moved from
    uint64_t generation_;
    std::span<std::byte> first_;
    std::span<std::byte> second_;
  };

  explicit AudioRingBuffer(std::size_t capacityBytes);

  // Empties the buffer, wakes a waiting writer and returns the new generation.
  uint64_t reset();
  uint64_t generation() const;
  std::size_t capacity() const { return bytes_.size(); }
  // The bytes committed and not yet read.
  std::size_t queued() const;

  // Waits for room for `bytes` (at most the capacity) and hands it over for
  // the writer to fill; nothing once `generation` is over. The room before
  // has been committed or dropped.
  std::optional<Room> reserve(uint64_t generation, std::size_t bytes);
  // Waits at most `most` for room for `bytes`; true once reserve() would not
  // wait (there is room, or `generation` is over).
  bool awaitRoom(uint64_t generation, std::size_t bytes, std::chrono::milliseconds most);
  // Marks the end of `generation`'s data.
  void finish(uint64_t generation);

  // Takes up to out.size() bytes of `generation` without waiting; returns how many.
  std::size_t read(uint64_t generation, std::span<std::byte> out);
  // Whether `generation` has ended and all of its data was taken.
  bool drained(uint64_t generation) const;

 private:
  // For Room: appends or drops the room the writer holds.
  bool commitRoom(uint64_t generation);
  void dropRoom();

  mutable std::mutex mutex_;
  std::condition_variable roomFreed_;
  std::vector<std::byte> bytes_;
  std::size_t head_ = 0;  // next byte to read
  std::size_t size_ = 0;
  uint64_t generation_ = 0;
  bool finished_ = false;
  std::size_t roomWanted_ = 0;  // by the waiting writer, 0 without one
  bool roomHeld_ = false;       // by the writer, not yet committed or dropped
  std::size_t reserved_ = 0;    // the size of that room
};
