// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "cdaudio/device/device_error.h"

namespace {

// A failure that is no std::exception at all.
struct NotAnException {};

TEST(IgnoringFailureTest, GivesTheStepsValueOrNothingWhenTheDeviceFails) {
  EXPECT_EQ(IgnoringFailure([] { return 7; }), std::optional<int>(7));
  EXPECT_EQ(IgnoringFailure([]() -> int { throw DeviceError("no disc"); }), std::nullopt);
  // The fallback is the caller's.
  EXPECT_EQ(IgnoringFailure([]() -> int { throw DeviceError("no disc"); }).value_or(-1), -1);

  int steps = 0;
  EXPECT_TRUE(IgnoringFailure([&] { ++steps; }));
  EXPECT_FALSE(IgnoringFailure([&] {
    ++steps;
    throw DeviceError("no disc");
  }));
  EXPECT_EQ(steps, 2);
}

TEST(IgnoringFailureTest, SwallowsOnlyTheFailureNamed) {
  // By default a device failure alone: any other fault ends the handler.
  EXPECT_THROW(IgnoringFailure([]() -> int { throw std::out_of_range("no track 102"); }),
               std::out_of_range);
  EXPECT_THROW(IgnoringFailure([] { throw std::runtime_error("fault"); }), std::runtime_error);
  EXPECT_THROW(IgnoringFailure([] { throw NotAnException(); }), NotAnException);

  // A caller that goes on past any step that fails names the wider class, and
  // still nothing beyond it.
  EXPECT_EQ(IgnoringFailure<std::exception>([]() -> int { throw std::out_of_range("102"); }),
            std::nullopt);
  EXPECT_EQ(IgnoringFailure<std::exception>([]() -> int { throw DeviceError("no disc"); }),
            std::nullopt);
  EXPECT_FALSE(
      IgnoringFailure<std::exception>([] { throw std::overflow_error("beyond 16 bits"); }));
  EXPECT_THROW(IgnoringFailure<std::exception>([] { throw NotAnException(); }), NotAnException);
}

}  // namespace
