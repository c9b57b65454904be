// SPDX-License-Identifier: GPL-3.0-or-later
// The names a disc carries (CD-TEXT), read from generated and hand-written
// sheets with the table of contents.

#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "manual_clock.h"
#include "support/disc_images.h"

inline void PrintTo(const DiscText& text, std::ostream* out) {
  *out << "{" << text.title.toStdString() << " / " << text.performer.toStdString() << " /";
  for (const QString& title : text.trackTitles) {
    *out << " [" << title.toStdString() << "]";
  }
  *out << "}";
}

namespace {

DiscText textOf(const QString& image) {
  LibcdioDiscSource source(image);
  const std::optional<DiscToc> toc = source.open();
  if (!toc) {
    throw std::runtime_error("no disc in " + image.toStdString());
  }
  return toc->text();
}

// The sheet written by the generator with --out `sheet` and these arguments.
QString generate(const QString& sheet, const QStringList& arguments) {
  const DiscImages::Run run =
      DiscImages::runGenerator(QStringList{QStringLiteral("--out"), sheet} + arguments);
  if (run.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + run.output.toStdString());
  }
  return sheet;
}

struct GeneratedCase {
  const char* name;
  QStringList arguments;
  DiscText text;
};

const QString kFrames = QStringLiteral("--track-frames");
const QString kHundred = QStringLiteral("100");
const QString kTrackTitle = QStringLiteral("--track-title");

}  // namespace

TEST(DiscTextTest, GeneratedCueAndTocSheetsGiveTheirNames) {
  const GeneratedCase cases[] = {
      {"full",
       {QStringLiteral("--title"), QStringLiteral("Blue Train"), QStringLiteral("--performer"),
        QStringLiteral("John Coltrane"), kFrames, kHundred, kTrackTitle,
        QStringLiteral("Blue Train"), kFrames, kHundred, kTrackTitle,
        QStringLiteral("Moment's Notice"), kFrames, kHundred, kTrackTitle,
        QStringLiteral("Locomotion")},
       {QStringLiteral("Blue Train"),
        QStringLiteral("John Coltrane"),
        {QStringLiteral("Blue Train"), QStringLiteral("Moment's Notice"),
         QStringLiteral("Locomotion")}}},
      {"a title for track 2 only",
       {kFrames, kHundred, kFrames, kHundred, kTrackTitle, QStringLiteral("Zwei"), kFrames,
        kHundred},
       {{}, {}, {{}, QStringLiteral("Zwei"), {}}}},
      {"no names", {kFrames, kHundred, kFrames, kHundred}, {}},
  };
  for (const char* extension : {"cue", "toc"}) {
    for (const GeneratedCase& c : cases) {
      SCOPED_TRACE(std::string(extension) + ": " + c.name);
      DiscImages images;
      const QString sheet =
          generate(images.path(QStringLiteral("named.") + QLatin1String(extension)), c.arguments);
      EXPECT_EQ(textOf(sheet), c.text);
    }
  }
}

struct SheetTextCase {
  const char* name;
  QByteArray title;  // as the sheet holds it
  QString read;
};

TEST(DiscTextTest, SheetTextsAreReadAsUtf8WithoutControlsAndCutAt160Characters) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const SheetTextCase cases[] = {
      {"Latin-1", "Caf\xE9 M\xFCller", QString::fromUtf8("Café Müller")},
      {"UTF-8", "Caf\xC3\xA9 M\xC3\xBCller", QString::fromUtf8("Café Müller")},
      {"control characters",
       "A\x01"
       "B\x1B"
       "C\x7F"
       "D",
       QStringLiteral("ABCD")},
      {"161 characters", QByteArray(161, 'x'), QString(160, QLatin1Char('x'))},
      {"160 characters", QByteArray(160, 'x'), QString(160, QLatin1Char('x'))},
      {"a character beyond 16 bits at the cut", QByteArray(159, 'x') + "\xF0\x9F\x98\x80" + "yz",
       QString(159, QLatin1Char('x')) + emoji},
  };
  for (const SheetTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    DiscImages images;
    images.make(QStringLiteral("audio"), {100, 100});
    // Written over the generated sheet, beside the .bin libcdio reads.
    const QString sheet =
        images.write(QStringLiteral("audio.cue"),
                     "PERFORMER \"" + c.title + "\"\nTITLE \"" + c.title +
                         "\"\nFILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    TITLE \"" +
                         c.title + "\"\n    INDEX 01 00:01:25\n");

    EXPECT_EQ(textOf(sheet), (DiscText{c.read, c.read, {{}, c.read}}));
  }
}

TEST(DiscTextTest, TheDeviceGivesTheTextReadAtOpenAndNoneWithoutADisc) {
  DiscImages images;
  const QString sheet = generate(images.path(QStringLiteral("named.cue")),
                                 {QStringLiteral("--title"), QStringLiteral("Blue Train"), kFrames,
                                  kHundred, kTrackTitle, QStringLiteral("One")});
  auto clock = std::make_shared<ManualClock>();
  DiscTransportCdAudioDevice device(std::make_unique<LibcdioDiscSource>(sheet),
                                    std::make_unique<SilentTransport>(clock), clock);
  const DiscText named{QStringLiteral("Blue Train"), {}, {QStringLiteral("One")}};

  EXPECT_EQ(device.CdText(), DiscText{});
  device.setCommand(QStringLiteral("open"));
  EXPECT_EQ(device.CdText(), named);
  device.setCommand(QStringLiteral("close"));
  EXPECT_EQ(device.CdText(), DiscText{});
}
