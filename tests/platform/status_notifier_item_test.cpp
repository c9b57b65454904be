// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/status_notifier_item.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QXmlStreamReader>

namespace {

// What a host that takes the text as markup shows: the characters of a
// well-formed text, entities resolved; nothing when the markup is broken, as
// GTK and Qt show nothing then.
QString ShownAsMarkup(const QString& markup) {
  QXmlStreamReader reader(QStringLiteral("<markup>") + markup + QStringLiteral("</markup>"));
  QString shown;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::Characters) {
      shown += reader.text();
    }
  }
  return reader.hasError() ? QString() : shown;
}

}  // namespace

// Hosts built on GTK show the tool tip's text as markup; names are typed by the
// user and may hold "&" or "<", which must be shown as typed.
TEST(StatusNotifierItemTest, ToolTipTextShowsTheNamesAsTypedWhenReadAsMarkup) {
  StatusNotifierItem item(QDBusConnection::sessionBus(), QIcon(), nullptr, {});
  item.setToolTip(QStringLiteral("Tom & Jerry <Live>"),
                  QStringLiteral(" 3  -  Rock & Roll  -  00:30\nPlaying"));

  const QString shown = ShownAsMarkup(item.toolTip().text);

  EXPECT_TRUE(shown.contains(QStringLiteral("Tom & Jerry <Live>"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral(" 3  -  Rock & Roll  -  00:30")))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Playing"))) << shown.toStdString();
}

// LXQt's host shows only a title, and xfce's shows a title as plain text: the
// item's Title tells the disc and its lines on one line, as typed.
TEST(StatusNotifierItemTest, TitleTellsTheDiscAndTheTrackOnOneLineAsTyped) {
  StatusNotifierItem item(QDBusConnection::sessionBus(), QIcon(), nullptr, {});
  int told = 0;
  QObject::connect(&item, &StatusNotifierItem::titleChanged, [&told] { ++told; });
  EXPECT_EQ(item.title(), QStringLiteral("Sonavel"));

  item.setToolTip(QStringLiteral("Tom & Jerry\n<Live>"),
                  QStringLiteral(" 3  -  Rock & Roll  -  00:30\nPlaying"));

  EXPECT_EQ(item.title(),
            QStringLiteral("Tom & Jerry <Live> —  3  -  Rock & Roll  -  00:30 — Playing"));
  EXPECT_EQ(told, 1);
  item.setToolTip(QStringLiteral("Tom & Jerry\n<Live>"),
                  QStringLiteral(" 3  -  Rock & Roll  -  00:30\nPlaying"));
  EXPECT_EQ(told, 1);
}
