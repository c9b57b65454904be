// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/audio_ring_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ring_writes.h"

namespace {

std::vector<std::byte> bytes(std::size_t count, int first) {
  std::vector<std::byte> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::byte>(first + static_cast<int>(i));
  }
  return out;
}

// Takes `count` bytes of `generation`, however they trickle in.
std::vector<std::byte> take(AudioRingBuffer& ring, uint64_t generation, std::size_t count) {
  std::vector<std::byte> out(count);
  std::size_t got = 0;
  while (got < count) {
    got += ring.read(generation, std::span(out).subspan(got));
    std::this_thread::yield();
  }
  return out;
}

TEST(AudioRingBuffer, KeepsTheOrderAcrossTheWrapAround) {
  AudioRingBuffer ring(8);
  const uint64_t generation = ring.reset();
  ASSERT_TRUE(WriteToRing(ring, generation, bytes(6, 0)));
  EXPECT_EQ(take(ring, generation, 4), bytes(4, 0));
  ASSERT_TRUE(WriteToRing(ring, generation, bytes(6, 6)));
  std::vector<std::byte> rest(16);
  EXPECT_EQ(ring.read(generation, rest), 8U);
  rest.resize(8);
  EXPECT_EQ(rest, bytes(8, 4));
}

TEST(AudioRingBuffer, TellsWhetherAWriteWouldWait) {
  AudioRingBuffer ring(8);
  const uint64_t generation = ring.reset();
  ASSERT_TRUE(WriteToRing(ring, generation, bytes(6, 0)));
  EXPECT_TRUE(ring.awaitRoom(generation, 2, std::chrono::milliseconds(0)));
  EXPECT_FALSE(ring.awaitRoom(generation, 4, std::chrono::milliseconds(0))) << "full";
  EXPECT_EQ(take(ring, generation, 2), bytes(2, 0));
  EXPECT_TRUE(ring.awaitRoom(generation, 4, std::chrono::milliseconds(0))) << "read";
  EXPECT_FALSE(ring.awaitRoom(generation, 8, std::chrono::milliseconds(0)));
  const uint64_t next = ring.reset();
  EXPECT_TRUE(ring.awaitRoom(generation, 8, std::chrono::milliseconds(0)))
      << "an old generation never waits";
  EXPECT_TRUE(ring.awaitRoom(next, 8, std::chrono::milliseconds(0))) << "emptied";
}

TEST(AudioRingBuffer, GivesAndTakesOnlyTheCurrentGeneration) {
  AudioRingBuffer ring(16);
  const uint64_t old = ring.reset();
  ASSERT_TRUE(WriteToRing(ring, old, bytes(4, 0)));
  ring.finish(old);
  const uint64_t current = ring.reset();
  EXPECT_NE(current, old);
  EXPECT_EQ(ring.generation(), current);

  std::vector<std::byte> out(4);
  EXPECT_EQ(ring.read(current, out), 0U) << "the old generation's data is gone";
  EXPECT_FALSE(WriteToRing(ring, old, bytes(4, 0)));
  ring.finish(old);
  EXPECT_FALSE(ring.drained(current));

  ASSERT_TRUE(WriteToRing(ring, current, bytes(4, 9)));
  EXPECT_EQ(ring.read(old, out), 0U);
  ring.finish(current);
  EXPECT_FALSE(ring.drained(current)) << "data is left";
  EXPECT_EQ(take(ring, current, 4), bytes(4, 9));
  EXPECT_TRUE(ring.drained(current));
  EXPECT_FALSE(ring.drained(old));
}

TEST(AudioRingBuffer, AWriterWaitsForRoomForAllItWritesUntilReadOrReset) {
  AudioRingBuffer ring(8);
  const uint64_t first = ring.reset();
  ASSERT_TRUE(WriteToRing(ring, first, bytes(6, 0)));
  bool written = false;
  std::thread writer([&] { written = WriteToRing(ring, first, bytes(6, 6)); });
  EXPECT_EQ(take(ring, first, 12), bytes(12, 0));
  writer.join();
  EXPECT_TRUE(written);

  const uint64_t second = ring.reset();
  ASSERT_TRUE(WriteToRing(ring, second, bytes(6, 0)));
  bool gaveUp = false;
  std::thread blocked([&] { gaveUp = !WriteToRing(ring, second, bytes(6, 0)); });
  ring.reset();
  blocked.join();
  EXPECT_TRUE(gaveUp);
}

TEST(AudioRingBuffer, RoomFilledAfterAResetIsNotAppended) {
  AudioRingBuffer ring(8);
  const uint64_t old = ring.reset();
  ASSERT_TRUE(WriteToRing(ring, old, bytes(6, 0)));
  std::vector<std::byte> out(2);
  ASSERT_EQ(ring.read(old, out), 2U);

  // The room wraps round: four bytes at the end, two at the start.
  auto room = ring.reserve(old, 4);
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(room->first().size(), 2U);
  EXPECT_EQ(room->second().size(), 2U);
  const uint64_t current = ring.reset();  // the listener moves on during the read
  std::ranges::fill(room->first(), std::byte{1});
  std::ranges::fill(room->second(), std::byte{1});
  EXPECT_FALSE(room->commit());

  EXPECT_EQ(ring.read(current, out), 0U);
  ASSERT_TRUE(WriteToRing(ring, current, bytes(8, 20)));
  EXPECT_EQ(take(ring, current, 8), bytes(8, 20));
}

TEST(AudioRingBuffer, ARoomIsAppendedOnceByItsCommitAndNotAtAllWhenDropped) {
  AudioRingBuffer ring(8);
  const uint64_t generation = ring.reset();
  std::byte* dropped = nullptr;
  {
    auto room = ring.reserve(generation, 4);
    ASSERT_TRUE(room.has_value());
    std::ranges::fill(room->first(), std::byte{9});
    dropped = room->first().data();
  }  // a read given up on: the room goes uncommitted
  std::vector<std::byte> out(8);
  EXPECT_EQ(ring.read(generation, out), 0U);

  // The next room is the same place, and it alone is appended.
  auto room = ring.reserve(generation, 4);
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(room->first().data(), dropped);
  const std::vector<std::byte> sound = bytes(4, 40);
  std::ranges::copy(sound, room->first().begin());
  EXPECT_TRUE(room->commit());
  EXPECT_FALSE(room->commit());
  EXPECT_EQ(ring.read(generation, out), 4U);
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 4), sound);
  EXPECT_EQ(ring.read(generation, out), 0U);
}

TEST(AudioRingBufferDeathTest, AWriterHoldsOneRoomAtATime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AudioRingBuffer ring(8);
  const uint64_t generation = ring.reset();
  const auto held = ring.reserve(generation, 2);
  EXPECT_DEBUG_DEATH(ring.reserve(generation, 2), "committed or dropped");
}

TEST(AudioRingBuffer, RefusesMoreThanItHolds) {
  AudioRingBuffer ring(8);
  EXPECT_THROW(WriteToRing(ring, ring.reset(), bytes(9, 0)), std::length_error);
}

}  // namespace
