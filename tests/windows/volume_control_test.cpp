// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/volume_control.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A folder to look programs up in, holding the ones a test puts there.
struct VolumeControlTest : ::testing::Test {
  void addProgram(const QString& name, bool executable) {
    QFile program(folder.filePath(name));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
      permissions |= QFile::ExeOwner;
    }
    ASSERT_TRUE(program.setPermissions(permissions));
  }

  QTemporaryDir folder;
};

}  // namespace

TEST_F(VolumeControlTest, StartsTheFirstProgramThatCanBeFoundWithoutComplaint) {
  addProgram(QStringLiteral("plain-file-mixer"), false);
  addProgram(QStringLiteral("found-mixer"), true);
  SystemVolumeControl control({{QStringLiteral("missing-mixer"), {}},
                               {QStringLiteral("plain-file-mixer"), {}},
                               {QStringLiteral("found-mixer"), {QStringLiteral("sound")}}},
                              {folder.path()});

  ::testing::internal::CaptureStderr();
  const bool started = control.start();
  const std::string complaint = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(started);
  EXPECT_EQ(complaint, "");
}

TEST_F(VolumeControlTest, NoneFoundGivesOneLineOnStderr) {
  addProgram(QStringLiteral("plain-file-mixer"), false);
  SystemVolumeControl control(
      {{QStringLiteral("missing-mixer"), {}}, {QStringLiteral("plain-file-mixer"), {}}},
      {folder.path()});

  ::testing::internal::CaptureStderr();
  const bool started = control.start();
  const std::string complaint = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(started);
  EXPECT_EQ(complaint,
            "sonavel: no volume control could be started (tried missing-mixer, "
            "plain-file-mixer)\n");
}
