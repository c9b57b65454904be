// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/disc_names.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "catalogue/catalogue_test_support.h"
#include "catalogue/sqlite_settings_store.h"
#include "common/number_text.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

struct NameCase {
  const char* name;
  std::optional<QString> saved;  // nothing saved when empty
  QString onDisc;
  QString expected;
  QString expectedWithoutDefault;  // title and artist only
};

// Title, artist and track 2 of one disc, each read with the same values.
class DiscNamesTest : public ::testing::TestWithParam<NameCase> {
 protected:
  QTemporaryDir folder;
  SqliteSettingsStore store{folder.filePath(QStringLiteral("settings.sqlite3"))};
  DiscCatalogue catalogue{store};
  const QString disc = NumberText(90'000);
};

TEST_P(DiscNamesTest, SavedElseTheDiscsOwnElseTheDefault) {
  const NameCase& each = GetParam();
  if (each.saved) {
    catalogue.WriteDiscValues(disc, {{QStringLiteral("TITLE"), *each.saved},
                                     {QStringLiteral("ARTIST"), *each.saved},
                                     {NumberText(2), *each.saved}});
  }
  const DiscNames names(catalogue, disc, {each.onDisc, each.onDisc, {QString(), each.onDisc}});
  const auto orDefault = [&](const QString& defaultName) {
    return each.expected.isNull() ? defaultName : each.expected;
  };

  EXPECT_EQ(names.title(), orDefault(QStringLiteral("Cd Title")));
  EXPECT_EQ(names.artist(), orDefault(QStringLiteral("Artist")));
  EXPECT_EQ(names.track(2), orDefault(QStringLiteral("Track:  2")));
  EXPECT_EQ(names.track(NumberText(2)), names.track(2));
  EXPECT_EQ(names.titleWithoutDefault(), each.expectedWithoutDefault);
  EXPECT_EQ(names.artistWithoutDefault(), each.expectedWithoutDefault);
}

// A null `expected` stands for each name's own default.
const NameCase kNameCases[] = {
    {"NothingAnywhere", std::nullopt, QString(), QString(), QString()},
    {"TheDiscsOwn", std::nullopt, QStringLiteral("On Disc"), QStringLiteral("On Disc"),
     QStringLiteral("On Disc")},
    {"SavedOverTheDiscsOwn", QStringLiteral("Saved"), QStringLiteral("On Disc"),
     QStringLiteral("Saved"), QStringLiteral("Saved")},
    {"SavedWithoutAnyOnTheDisc", QStringLiteral("Saved"), QString(), QStringLiteral("Saved"),
     QStringLiteral("Saved")},
    // The user emptied a name: it stays empty, neither the disc's nor the default.
    {"SavedEmpty", QStringLiteral(""), QStringLiteral("On Disc"), QStringLiteral(""),
     QStringLiteral("")},
};

INSTANTIATE_TEST_SUITE_P(Sources, DiscNamesTest, testing::ValuesIn(kNameCases),
                         named_case::RowName());

TEST(DiscNamesTrackTest, ANumberNotWrittenAsTheProgramWritesOneIsNoTrackOfTheDisc) {
  QTemporaryDir folder;
  SqliteSettingsStore store{folder.filePath(QStringLiteral("settings.sqlite3"))};
  DiscCatalogue catalogue{store};
  const DiscNames names(catalogue, NumberText(90'000), {{}, {}, {QStringLiteral("One")}});

  EXPECT_EQ(names.track(NumberText(1)), QStringLiteral("One"));
  EXPECT_EQ(names.track(QStringLiteral("1")), QStringLiteral("Track: 1"));
  EXPECT_EQ(names.track(QString()), QStringLiteral("Track: "));
}

}  // namespace
