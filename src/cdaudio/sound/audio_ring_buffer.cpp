// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/audio_ring_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <utility>

AudioRingBuffer::Room::Room(AudioRingBuffer& ring, uint64_t generation, std::span<std::byte> first,
                            std::span<std::byte> second)
    : ring_(&ring), generation_(generation), first_(first), second_(second) {}

AudioRingBuffer::Room::Room(Room&& other) noexcept
    : ring_(std::exchange(other.ring_, nullptr)),
      generation_(other.generation_),
      first_(other.first_),
      second_(other.second_) {}

AudioRingBuffer::Room::~Room() {
  if (ring_ != nullptr) {
    ring_->dropRoom();
  }
}

bool AudioRingBuffer::Room::commit() {
  AudioRingBuffer* const ring = std::exchange(ring_, nullptr);
  return ring != nullptr && ring->commitRoom(generation_);
}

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
  roomFreed_.notify_all();
  return generation;
}

uint64_t AudioRingBuffer::generation() const {
  const std::lock_guard lock(mutex_);
  return generation_;
}

std::size_t AudioRingBuffer::queued() const {
  const std::lock_guard lock(mutex_);
  return size_;
}

std::optional<AudioRingBuffer::Room> AudioRingBuffer::reserve(uint64_t generation,
                                                              std::size_t bytes) {
  const std::size_t capacity = bytes_.size();
  if (bytes > capacity) {
    throw std::length_error("more sound than the ring buffer holds");
  }
  std::unique_lock lock(mutex_);
  assert(!roomHeld_ && "the room before is committed or dropped before the next is reserved");
  roomWanted_ = bytes;
  roomFreed_.wait(lock, [&] { return generation_ != generation || capacity - size_ >= bytes; });
  roomWanted_ = 0;
  if (generation_ != generation) {
    return std::nullopt;
  }
  // The reader takes only what is committed, and reset() leaves the room to
  // this writer until its commit fails: the room is the writer's alone.
  roomHeld_ = true;
  reserved_ = bytes;
  const std::size_t tail = (head_ + size_) % capacity;
  const std::size_t first = std::min(bytes, capacity - tail);
  return Room(*this, generation, std::span(bytes_).subspan(tail, first),
              std::span(bytes_).first(bytes - first));
}

bool AudioRingBuffer::awaitRoom(uint64_t generation, std::size_t bytes,
                                std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  roomWanted_ = bytes;
  const bool room = roomFreed_.wait_for(
      lock, most, [&] { return generation_ != generation || bytes_.size() - size_ >= bytes; });
  roomWanted_ = 0;
  return room;
}

bool AudioRingBuffer::commitRoom(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  roomHeld_ = false;
  const std::size_t bytes = std::exchange(reserved_, 0);
  if (generation_ != generation) {
    return false;
  }
  size_ += bytes;
  return true;
}

void AudioRingBuffer::dropRoom() {
  const std::lock_guard lock(mutex_);
  roomHeld_ = false;
  reserved_ = 0;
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
      const std::size_t count = std::min({out.size() - total, size_, capacity - head_});
      std::memcpy(out.data() + total, bytes_.data() + head_, count);
      head_ = (head_ + count) % capacity;
      size_ -= count;
      total += count;
    }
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
