// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/de_emphasis_setting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/named_case.h"

namespace {

struct SettingCase {
  const char* name;
  const char* variable;
  const char* file;  // nullptr: no file
  DeEmphasis expected;
};

using named_case::PrintTo;

class DeEmphasisSettingTest : public ::testing::TestWithParam<SettingCase> {};

}  // namespace

// The variable's text is handed over as an argument, so the rows neither read nor change the
// environment of the test process.
TEST_P(DeEmphasisSettingTest, ReadsTheVariableThenTheUsersFile) {
  const SettingCase& row = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The folder is new for each row, so with a null `file` this path names nothing and the row
  // covers a missing file.
  const QString path = folder.filePath(QStringLiteral("sound.conf"));
  if (row.file != nullptr) {
    // The QFile must go out of scope before the setting is read: its destructor closes the file
    // and flushes what was written.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(row.file);
  }
  EXPECT_EQ(DeEmphasisSetting::of(QString::fromLatin1(row.variable), path), row.expected);
}

// The rows fix the precedence: "1" in the variable turns the filter off even when the file says
// on. OffByTheFile also puts spaces around the key and value, after a line with another key.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeEmphasisSettingTest,
    ::testing::Values(SettingCase{"OnWithNeither", "", nullptr, DeEmphasis::kOn},
                      SettingCase{"OffByTheVariable", "1", nullptr, DeEmphasis::kOff},
                      SettingCase{"VariableOtherThanOneLeavesItOn", "0", nullptr, DeEmphasis::kOn},
                      SettingCase{"OffByTheFile", "", "volume=1\n de-emphasis = off \n",
                                  DeEmphasis::kOff},
                      SettingCase{"OnByTheFile", "", "de-emphasis=on\n", DeEmphasis::kOn},
                      SettingCase{"FileWithoutTheKey", "", "lookups=off\n", DeEmphasis::kOn},
                      SettingCase{"VariableOverFile", "1", "de-emphasis=on\n", DeEmphasis::kOff}),
    named_case::RowName{});
