#include "platform/dbus_menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "platform/popup_menu.h"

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
  const DBusMenuLayoutItem root = exporter.layout(0);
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

TEST_F(ExportedMenuTest, EventsOtherThanAClickOnALineDoNothing) {
  const struct {
    int id;
    const char* eventId;
  } cases[] = {{3, "clicked"}, {6, "clicked"},  {0, "clicked"},
               {8, "clicked"}, {-1, "clicked"}, {4, "hovered"}};
  for (const auto& each : cases) {
    exporter.handleEvent(each.id, QString::fromLatin1(each.eventId));
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(clicked.empty());
}

TEST_F(ExportedMenuTest, CaptionsRewrittenByAScanAreToldAsANewLayout) {
  std::vector<uint> told;
  QObject::connect(&exporter, &DBusMenuExporter::layoutChanged,
                   [&told](uint revision) { told.push_back(revision); });
  const uint before = exporter.revision();
  menu.setCaption(0, QStringLiteral("Blue Train"));
  ASSERT_EQ(told.size(), 1U);
  EXPECT_GT(told[0], before);
  EXPECT_EQ(exporter.revision(), told[0]);
  EXPECT_EQ(exporter.layout(0).children[0].properties.value("label").toString(), "Blue Train");
  menu.loadItem(menu.count());
  EXPECT_EQ(exporter.layout(0).children.size(), 8);
  EXPECT_GT(told.size(), 1U);
}
