// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/user_home.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// No user database gives this id a home.
constexpr uid_t kUnknownUser = 4'000'000'123;

}  // namespace

TEST(UserHomeTest, HomeVariableElseTheUserDatabaseElseTheRoot) {
  const struct {
    const char* name;
    QByteArray home;
    uid_t uid;
    QString expected;
  } cases[] = {
      {"$HOME set", "/home/alice", ::getuid(), "/home/alice"},
      {"$HOME set, unknown user", "/home/alice", kUnknownUser, "/home/alice"},
      {"$HOME empty, root", "", 0, "/root"},
      {"$HOME empty, unknown user", "", kUnknownUser, "/"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(HomeFolderFor(each.home, each.uid), each.expected) << each.name;
  }
}
