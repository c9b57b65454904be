/*
 * Passes sound from one writer to a reader through a circular byte array, with head_ and size_
 * marking the committed part under one mutex. The writer alternates reserve() and commit(), then
 * calls finish(); the reader calls read() until drained() holds. Each call carries the generation
 * that reset() returned, and a stale one has no effect on the sound.
 */
#include "cdaudio/audio_ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

AudioRingBuffer::AudioRingBuffer(std::size_t capacityBytes) : bytes_(capacityBytes) {}

uint64_t AudioRingBuffer::reset() {
  uint64_t generation = 0;
  {
    const std::lock_guard lock(mutex_);
    head_ = 0;
    size_ = 0;
    finished_ = false;
    generation = ++generation_;
  }
  // A writer waiting for room must wake to see that its generation is over.
  roomFreed_.notify_all();
  return generation;
}

uint64_t AudioRingBuffer::generation() const {
  const std::lock_guard lock(mutex_);
  return generation_;
}

std::optional<AudioRingBuffer::Room> AudioRingBuffer::reserve(uint64_t generation,
                                                              std::size_t bytes) {
  const std::size_t capacity = bytes_.size();
  // Checked before waiting, since no amount of reading could ever free that much.
  if (bytes > capacity) {
    throw std::length_error("more sound than the ring buffer holds");
  }
  std::unique_lock lock(mutex_);
  roomWanted_ = bytes;
  roomFreed_.wait(lock, [&] { return generation_ != generation || capacity - size_ >= bytes; });
  roomWanted_ = 0;
  if (generation_ != generation) {
    return std::nullopt;
  }
  // The reader takes only what is committed, and reset() leaves the room to
  // this writer until its commit fails: the room is the writer's alone.
  reserved_ = bytes;
  // With capacity 100, head_ 70 and size_ 20, a request for 30 starts at 90 and splits into 10
  // bytes there and 20 at the front.
  const std::size_t tail = (head_ + size_) % capacity;
  const std::size_t first = std::min(bytes, capacity - tail);
  return Room{std::span(bytes_).subspan(tail, first), std::span(bytes_).first(bytes - first)};
}

bool AudioRingBuffer::commit(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  // Cleared even when the commit is refused, so no stale count remains.
  const std::size_t bytes = std::exchange(reserved_, 0);
  if (generation_ != generation) {
    return false;
  }
  size_ += bytes;
  return true;
}

void AudioRingBuffer::finish(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (generation_ == generation) {
    finished_ = true;
  }
}

std::size_t AudioRingBuffer::read(uint64_t generation, std::span<std::byte> out) {
  bool wakeWriter = false;
  std::size_t total = 0;
  {
    const std::lock_guard lock(mutex_);
    if (generation_ != generation) {
      return 0;
    }
    const std::size_t capacity = bytes_.size();
    while (total < out.size() && size_ > 0) {
      // Stops at the array's end, so wrapped data takes a second turn.
      const std::size_t count = std::min({out.size() - total, size_, capacity - head_});
      std::memcpy(out.data() + total, bytes_.data() + head_, count);
      head_ = (head_ + count) % capacity;
      size_ -= count;
      total += count;
    }
    // Waking the writer for less room would only send it back to waiting.
    wakeWriter = roomWanted_ > 0 && capacity - size_ >= roomWanted_;
  }
  if (wakeWriter) {
    roomFreed_.notify_all();
  }
  return total;
}

bool AudioRingBuffer::drained(uint64_t generation) const {
  const std::lock_guard lock(mutex_);
  return generation_ == generation && finished_ && size_ == 0;
}
