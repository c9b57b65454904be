// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/disc_catalogue.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "catalogue/sqlite_settings_store.h"
#include "common/number_text.h"

namespace {

// A catalogue over a store file of its own, reopened on demand.
class DiscCatalogueTest : public ::testing::Test {
 protected:
  // A new store and catalogue on the same file, as in a later run.
  void Reopen() {
    catalogue.reset();
    store = std::make_unique<SqliteSettingsStore>(path);
    catalogue = std::make_unique<DiscCatalogue>(*store);
  }

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("config/sonavel/settings.sqlite3"));
  std::unique_ptr<SqliteSettingsStore> store = std::make_unique<SqliteSettingsStore>(path);
  std::unique_ptr<DiscCatalogue> catalogue = std::make_unique<DiscCatalogue>(*store);
  const QString disc = NumberText(2'841'560);
};

TEST_F(DiscCatalogueTest, GivesTheCallersDefaultUntilAValueIsStoredEvenAnEmptyOne) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(catalogue->ReadDiscValue(disc, "TITLE", "Cd Title"), "Cd Title");
  EXPECT_EQ(catalogue->ReadDiscValue(disc, "TITLE", ""), "");
  EXPECT_EQ(catalogue->ReadDiscValue(disc, NumberText(7), "Track: " + NumberText(7)), "Track:  7");

  catalogue->WriteDiscValue(disc, "TITLE", "");
  const QString afterWrite = catalogue->ReadDiscValue(disc, "TITLE", "Cd Title");
  EXPECT_TRUE(afterWrite.isEmpty()) << afterWrite.toStdString();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DiscCatalogueTest, ComparesSectionsAndKeysExactly) {
  catalogue->WriteDiscValue(disc, NumberText(7), "Seventh");
  catalogue->WriteDiscValue(disc, "TITLE", "Title");

  const struct {
    QString section;
    QString key;
    QString expected;
  } cases[] = {
      {disc, NumberText(7), "Seventh"},
      {disc, "7", "(none)"},                  // the digit alone
      {"2841560", NumberText(7), "(none)"},   // the disc id without its blank
      {disc + " ", NumberText(7), "(none)"},  // a trailing blank
      {disc, "title", "(none)"},              // letter case
      {disc, "TITLE", "Title"},
      {NumberText(2'841'561), "TITLE", "(none)"},  // another disc
  };
  for (const auto& each : cases) {
    EXPECT_EQ(catalogue->ReadDiscValue(each.section, each.key, "(none)"), each.expected)
        << "[" << each.section.toStdString() << "] [" << each.key.toStdString() << "]";
  }
}

TEST_F(DiscCatalogueTest, KeepsAnyTextUnchangedAcrossRuns) {
  QString long10k;
  for (int i = 0; long10k.size() < 10 * 1024; ++i) {
    long10k += QString::number(i) + QStringLiteral(" Ωmega \"q\" 'q'\n");
  }
  const QString texts[] = {
      "",
      " ",
      "It's a \"quoted\" name",
      "first line\nsecond line\r\nthird\ttabbed",
      QString::fromUtf8("Sigur Rós – Ágætis byrjun ✓ 日本語 🎵"),
      "'); DROP TABLE setting; --",
      QString::fromUtf8("nul\0inside", 10),
      long10k,
  };
  for (int i = 0; i < std::ssize(texts); ++i) {
    catalogue->WriteDiscValue(disc, NumberText(i + 1), texts[i]);
    catalogue->WriteDiscValue(texts[i].isEmpty() ? QStringLiteral("-") : texts[i], "TITLE",
                              texts[i]);
  }

  Reopen();
  for (int i = 0; i < std::ssize(texts); ++i) {
    EXPECT_EQ(catalogue->ReadDiscValue(disc, NumberText(i + 1), "(none)"), texts[i]) << i;
    EXPECT_EQ(catalogue->ReadDiscValue(texts[i].isEmpty() ? QStringLiteral("-") : texts[i], "TITLE",
                                       "(none)"),
              texts[i])
        << i;
  }
}

TEST_F(DiscCatalogueTest, LaterWriteReplacesTheEarlierValueForGood) {
  catalogue->WriteDiscValue(disc, "ARTIST", "First");
  catalogue->WriteDiscValue(disc, "ARTIST", "Second");
  EXPECT_EQ(catalogue->ReadDiscValue(disc, "ARTIST", "Artist"), "Second");

  Reopen();
  EXPECT_EQ(catalogue->ReadDiscValue(disc, "ARTIST", "Artist"), "Second");
}

TEST_F(DiscCatalogueTest, KeepsItsValuesUnderItsOwnApplicationName) {
  catalogue->WriteDiscValue(disc, "TITLE", "Mine");
  store->write("OTHER", disc, "ARTIST", "Not mine");

  EXPECT_EQ(store->read("TEMBRA", disc, "TITLE"), std::optional<QString>("Mine"));
  EXPECT_EQ(catalogue->ReadDiscValue(disc, "ARTIST", "Artist"), "Artist");
}

TEST_F(DiscCatalogueTest, RefusesToWriteUnderAnEmptySection) {
  EXPECT_THROW(catalogue->WriteDiscValue("", "TITLE", "Lost"), SettingsWriteError);
  EXPECT_EQ(catalogue->ReadDiscValue("", "TITLE", "Cd Title"), "Cd Title");
}

}  // namespace
