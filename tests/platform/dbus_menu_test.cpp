// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/dbus_menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "platform/widgets/popup_menu.h"

namespace {

// The track menu of a two-track disc, as the scan writes it.
struct ExportedMenuTest : ::testing::Test {
  ExportedMenuTest() : menu(QStringLiteral("Cd Title")), exporter(menu) {
    const QStringList captions = {
        "Artist", "-",           " 1  -  Rock_n_Roll  -  00:30", " 2  -  Track:  2  -  01:00",
        "-",      "Stop Playing"};
    for (const QString& caption : captions) {
      menu.loadItem(menu.count());
      menu.setCaption(menu.count() - 1, caption);
    }
    menu.setClickReceiver([this](int index) { clicked.push_back(index); });
  }

  PopupMenu menu;
  DBusMenuExporter exporter;
  std::vector<int> clicked;
};

}  // namespace

TEST_F(ExportedMenuTest, LayoutHasOneChildPerItemWithItsCaptionOrSeparatorType) {
  const DBusMenuLayoutItem root = *exporter.layout(0);
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
  // An underscore is doubled, or the host would take it for a mnemonic mark.
  const QStringList labels = {
      "Cd Title", "Artist",      {}, " 1  -  Rock__n__Roll  -  00:30", " 2  -  Track:  2  -  01:00",
      {},         "Stop Playing"};
  ASSERT_EQ(root.children.size(), labels.size());
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const DBusMenuLayoutItem& child = root.children[i];
    EXPECT_EQ(child.id, i + 1);
    EXPECT_TRUE(child.children.isEmpty());
    if (labels[i].isNull()) {
      EXPECT_EQ(child.properties.value("type").toString(), "separator") << "item " << i;
      EXPECT_FALSE(child.properties.contains("label"));
    } else {
      EXPECT_EQ(child.properties.value("label").toString(), labels[i]) << "item " << i;
      EXPECT_FALSE(child.properties.contains("type"));
    }
  }
}

TEST_F(ExportedMenuTest, ClickedLineReachesTheMenuWithItsIndexAfterTheCallReturns) {
  exporter.handleEvent(7, QStringLiteral("clicked"));
  // The host is answered first: nothing has run yet.
  EXPECT_TRUE(clicked.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(clicked, std::vector<int>{6});
}

TEST_F(ExportedMenuTest, EventsOtherThanAClickOnALineDoNothingAndUnknownIdsAreTold) {
  const struct {
    int id;
    const char* eventId;
    bool known;
  } cases[] = {{3, "clicked", true},  {6, "clicked", true},   {0, "clicked", true},
               {8, "clicked", false}, {-1, "clicked", false}, {4, "hovered", true}};
  for (const auto& each : cases) {
    EXPECT_EQ(exporter.handleEvent(each.id, QString::fromLatin1(each.eventId)), each.known)
        << "item " << each.id;
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(clicked.empty());
}

TEST_F(ExportedMenuTest, LayoutGoesAsDeepAndCarriesThePropertiesAsked) {
  EXPECT_TRUE(exporter.layout(0, 0)->children.isEmpty());
  const DBusMenuLayoutItem labelsOnly = *exporter.layout(0, -1, {QStringLiteral("label")});
  EXPECT_TRUE(labelsOnly.properties.isEmpty());
  EXPECT_EQ(labelsOnly.children[0].properties.keys(), QStringList{"label"});
  EXPECT_TRUE(labelsOnly.children[2].properties.isEmpty());
  const DBusMenuLayoutItem leaf = *exporter.layout(4);
  EXPECT_EQ(leaf.id, 4);
  EXPECT_TRUE(leaf.children.isEmpty());
  EXPECT_FALSE(exporter.layout(8).has_value());
  EXPECT_FALSE(exporter.layout(-1).has_value());
}

TEST_F(ExportedMenuTest, CaptionsRewrittenOnItemsTheHostHasAreToldAsTheirNewPropertiesOnly) {
  std::vector<uint> layouts;
  std::vector<DBusMenuItemPropertiesList> updates;
  std::vector<DBusMenuItemPropertyNamesList> removals;
  QObject::connect(&exporter, &DBusMenuExporter::layoutChanged,
                   [&layouts](uint revision) { layouts.push_back(revision); });
  QObject::connect(
      &exporter, &DBusMenuExporter::itemsChanged,
      [&](const DBusMenuItemPropertiesList& updated, const DBusMenuItemPropertyNamesList& removed) {
        updates.push_back(updated);
        removals.push_back(removed);
      });
  QCoreApplication::processEvents();
  layouts.clear();

  // An editor's Save writes every line again; only those that differ are told.
  menu.setCaption(0, QStringLiteral("Blue Train"));
  menu.setCaption(1, QStringLiteral("Artist"));
  menu.setCaption(3, QStringLiteral("-"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(layouts.empty());
  ASSERT_EQ(updates.size(), 1U);
  ASSERT_EQ(updates[0].size(), 2);
  EXPECT_EQ(updates[0][0].id, 1);
  EXPECT_EQ(updates[0][0].properties.value("label").toString(), "Blue Train");
  EXPECT_EQ(updates[0][1].id, 4);
  EXPECT_EQ(updates[0][1].properties.value("type").toString(), "separator");
  ASSERT_EQ(removals[0].size(), 1);
  EXPECT_EQ(removals[0][0].id, 4);
  EXPECT_EQ(removals[0][0].names, (QStringList{"accessible-desc", "label"}));

  menu.setCaption(0, QStringLiteral("Blue Train"));
  QCoreApplication::processEvents();
  EXPECT_EQ(updates.size(), 1U);

  // A line the host does not have is a new layout.
  menu.loadItem(menu.count());
  QCoreApplication::processEvents();
  EXPECT_EQ(layouts.size(), 1U);
  EXPECT_EQ(exporter.layout(0)->children.size(), 8);
}

TEST_F(ExportedMenuTest, LabelsFollowTheDisplayRulesOfTheProgramsOwnMenu) {
  menu.setCaptionWidth(100);
  const QString huge = QStringLiteral("Start ") + QString(1 << 20, QChar(u'x')) + " End";
  const struct {
    const char* what;
    QString caption;
    QString label;
  } cases[] = {
      {"line breaks and tabs", "Side A\nSide\tB", "Side A Side B"},
      {"bidirectional override", QStringLiteral("a\u202Eb"), "a b"},
      {"underscore kept as a character", "Rock_n_Roll", "Rock__n__Roll"},
      {"ampersand as typed", "Tom & Jerry", "Tom & Jerry"},
  };
  for (const auto& each : cases) {
    menu.setCaption(1, each.caption);
    const QVariantMap properties = exporter.layout(0)->children[1].properties;
    EXPECT_EQ(properties.value("label").toString(), each.label) << each.what;
    // What a screen reader says: the line as shown, no "_" doubled for mnemonics.
    EXPECT_EQ(properties.value("accessible-desc").toString(),
              QString(each.label).replace("__", "_"))
        << each.what;
  }
  menu.setCaption(1, huge);
  const QString label = exporter.layout(0)->children[1].properties.value("label").toString();
  EXPECT_TRUE(label.startsWith("Start ")) << label.left(20).toStdString();
  EXPECT_TRUE(label.endsWith(" End"));
  EXPECT_TRUE(label.contains(QChar(0x2026)));
  EXPECT_LE(label.size(), 201);
}

TEST_F(ExportedMenuTest, AScanThatWritesTheWholeMenuIsToldAsOneNewLayout) {
  QCoreApplication::processEvents();  // the host has the fixture's seven items
  std::vector<uint> told;
  QObject::connect(&exporter, &DBusMenuExporter::layoutChanged,
                   [&told](uint revision) { told.push_back(revision); });
  // The items the host has keep their properties through a new layout in
  // libdbusmenu-glib: theirs are told too, before the layout.
  std::vector<int> propertiesTold;
  QObject::connect(&exporter, &DBusMenuExporter::itemsChanged,
                   [&](const DBusMenuItemPropertiesList& updated, const auto&) {
                     EXPECT_TRUE(told.empty());
                     for (const DBusMenuItemProperties& item : updated) {
                       propertiesTold.push_back(item.id);
                       EXPECT_EQ(item.properties.value(QStringLiteral("label")).toString(),
                                 QStringLiteral("line %1").arg(item.id - 1));
                     }
                   });
  const uint before = exporter.revision();
  for (int index = menu.count(); index < 10; ++index) {
    menu.loadItem(index);
  }
  for (int index = 0; index < menu.count(); ++index) {
    menu.setCaption(index, QStringLiteral("line %1").arg(index));
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(told.size(), 1U);
  EXPECT_EQ(told[0], before + 1);
  EXPECT_EQ(exporter.layout(0)->children.size(), 10);
  EXPECT_EQ(propertiesTold, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}
