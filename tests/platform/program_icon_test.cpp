// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/program_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "support/mapped_files.h"

TEST(ProgramIconTest, HasEveryDrawnSizeAndIsReadWithoutSvgOrImagePlugins) {
  const std::string imageReadersBefore = MappedFiles({"libQt6Svg.so", "/imageformats/"});
  for (const ProgramIconName name : {ProgramIconName::kSonavel, ProgramIconName::kNoDisc}) {
    const QIcon icon = ProgramIcon(name);
    SCOPED_TRACE(static_cast<int>(name));
    EXPECT_EQ(icon.availableSizes(),
              QList<QSize>({{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    for (const QSize& size : icon.availableSizes()) {
      // The drawing is there: the middle is opaque, the corners transparent.
      const QImage picture = icon.pixmap(size).toImage();
      ASSERT_EQ(picture.size(), size);
      EXPECT_EQ(qAlpha(picture.pixel(size.width() / 2, size.height() / 2)), 255);
      EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    }
  }
  EXPECT_EQ(MappedFiles({"libQt6Svg.so", "/imageformats/"}), imageReadersBefore);
}

TEST(ProgramIconTest, ReadsTheColoursInTheOrderTheyWereDrawn) {
  // The disc's rim is drawn in #5a6b7d: more blue than red, which a reader
  // taking the bytes in another order would turn round.
  const QImage picture = ProgramIcon(ProgramIconName::kSonavel).pixmap(QSize(64, 64)).toImage();
  const QRgb rim = picture.pixel(32, 2);
  EXPECT_EQ(qAlpha(rim), 255);
  EXPECT_NEAR(qRed(rim), 0x5a, 8);
  EXPECT_NEAR(qGreen(rim), 0x6b, 8);
  EXPECT_NEAR(qBlue(rim), 0x7d, 8);
}

// A window's picture at its label's size, drawn sizes and others between and
// beyond them, is the drawing at that size: opaque middle, transparent corner.
TEST(ProgramIconTest, APictureForALabelHasTheLabelsSize) {
  for (const ProgramIconName name : {ProgramIconName::kSonavel, ProgramIconName::kNoDisc}) {
    for (const QSize size : {QSize(24, 24), QSize(30, 30), QSize(64, 64), QSize(100, 100)}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(name)) + " at " + std::to_string(size.width()));
      const QImage picture = ProgramPicture(name, size).toImage();
      ASSERT_EQ(picture.size(), size);
      EXPECT_EQ(qAlpha(picture.pixel(size.width() / 2, size.height() / 2)), 255);
      EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    }
  }
}
