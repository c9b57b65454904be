// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/c_registry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <new>
#include <stdexcept>

#include "registry/registry_error.h"
#include "registry_test_support.h"

namespace {

const QString kDefault = QStringLiteral("?DEFAULT?");

class cRegistryTest : public RegistryTest {
 protected:
  cRegistry accessor(RegistryStore& on, RegistryKey root, const QString& path,
                     const QString& name = QString()) {
    cRegistry registry(on, application, messageBox);
    registry.setClassKey(root);
    registry.setSectionKey(path);
    registry.setValueKey(name);
    registry.setDefault(kDefault);
    return registry;
  }
  cRegistry accessor(const QString& path, const QString& name = QString()) {
    return accessor(store, HKEY_LOCAL_MACHINE, path, name);
  }
};

TEST_F(cRegistryTest, ReadsTheValueOrTheDefault) {
  put("Reads", "Empty", text(""));
  put("Reads", "NoData", "");
  put("Reads", "Name", text("Sonavel"));
  put("Reads", "Long254", text(QByteArray(254, 'a')));
  put("Reads", "Umlaut", text("Größe"));
  put("Reads", "Number", QByteArray("\x2a\x00\x00\x00", 4), 4);
  put("Reads", "Long255", text(QByteArray(255, 'b')));
  put("Reads", "AfterLongData", text("hidden"));
  put("Names", QByteArray(254, 'n'), text("fits"));
  put("Names", QByteArray(255, 'N'), text("too long a name"));
  put("Names", "AfterLongName", text("hidden"));

  const struct {
    const char* why;
    RegistryKey root;
    QString path;
    QString name;
    QString expected;
  } cases[] = {
      {"key absent", HKEY_LOCAL_MACHINE, "Missing", "Name", kDefault},
      {"value absent", HKEY_LOCAL_MACHINE, "Reads", "Other", kDefault},
      {"root not set", 0, "Reads", "Name", kDefault},
      {"stored in another root", HKEY_CURRENT_USER, "Reads", "Name", kDefault},
      {"text", HKEY_LOCAL_MACHINE, "Reads", "Name", "Sonavel"},
      {"key path in other letter case", HKEY_LOCAL_MACHINE, "READS", "Name", "Sonavel"},
      {"value name in other letter case", HKEY_LOCAL_MACHINE, "Reads", "name", kDefault},
      {"empty text", HKEY_LOCAL_MACHINE, "Reads", "Empty", ""},
      {"no data at all", HKEY_LOCAL_MACHINE, "Reads", "NoData", ""},
      {"254 characters", HKEY_LOCAL_MACHINE, "Reads", "Long254", QString(254, 'a')},
      {"locale's code set", HKEY_LOCAL_MACHINE, "Reads", "Umlaut", "Größe"},
      {"type not looked at", HKEY_LOCAL_MACHINE, "Reads", "Number",
       QString::fromLatin1("*\0\0", 3)},
      {"255 characters", HKEY_LOCAL_MACHINE, "Reads", "Long255", kDefault},
      {"after long data", HKEY_LOCAL_MACHINE, "Reads", "AfterLongData", kDefault},
      {"254-character name", HKEY_LOCAL_MACHINE, "Names", QString(254, 'n'), "fits"},
      {"after a long name", HKEY_LOCAL_MACHINE, "Names", "AfterLongName", kDefault},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(accessor(store, each.root, each.path, each.name).Value(), each.expected) << each.why;
  }
}

TEST_F(cRegistryTest, WritingCreatesTheWholePathAndStoresText) {
  cRegistry registry = accessor("Software\\Vendor\\Sonavel\\Player", "Größe");
  EXPECT_FALSE(registry.KeyExists());

  registry.setValue("Maß");

  for (const char* path : {"Software", "Software\\Vendor", "software\\vendor\\sonavel\\player"}) {
    EXPECT_TRUE(accessor(path).KeyExists()) << path;
  }
  EXPECT_EQ(registry.Value(), "Maß");
  RegistryKey key = 0;
  ASSERT_EQ(store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Sonavel\\Player", 0,
                                KEY_QUERY_VALUE, key),
            ERROR_SUCCESS);
  char name[255];
  char data[255];
  uint32_t nameSize = sizeof name;
  uint32_t dataSize = sizeof data;
  uint32_t type = 0;
  ASSERT_EQ(store.RegEnumValueA(key, 0, name, nameSize, type, data, dataSize), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(QByteArray(data, dataSize), text("Maß"));
  EXPECT_TRUE(messageBox.shown.isEmpty());
}

TEST_F(cRegistryTest, WritingANameInOtherLetterCaseReplacesTheStoredValue) {
  put("Software", "Command", text("old"));
  accessor("Software", "COMMAND").setValue("new");

  EXPECT_EQ(accessor("Software", "Command").Value(), "new");
  EXPECT_EQ(accessor("Software", "COMMAND").Value(), kDefault);
}

TEST_F(cRegistryTest, AFailedWriteRaises26001WithTheSettingsInItsDescription) {
  SqliteRegistryStore unwritable(folderUnderFile());
  application.programBaseName = QStringLiteral("sonavel-test");
  const struct {
    RegistryKey root;
    const char* rootText;
  } cases[] = {{HKEY_LOCAL_MACHINE, "-2147483646"}, {HKEY_CURRENT_USER, "-2147483647"}, {0, "0"}};
  for (const auto& each : cases) {
    cRegistry registry = accessor(unwritable, each.root, "SOFTWARE\\Sonavel", "Path");
    try {
      registry.setValue("C:\\Tools");
      ADD_FAILURE() << "no error for " << each.rootText;
    } catch (const RegistryError& error) {
      EXPECT_EQ(error.number(), 26001);
      EXPECT_EQ(error.source(), "sonavel-test.cRegistry");
      EXPECT_EQ(error.description(), QStringLiteral("Failed to set registry value Key: '") +
                                         each.rootText +
                                         "',Section: 'SOFTWARE\\Sonavel',Key: 'Path' to value: "
                                         "'C:\\Tools'");
    }
    EXPECT_EQ(registry.Value(), kDefault);
  }
  EXPECT_TRUE(messageBox.shown.isEmpty());
}

TEST_F(cRegistryTest, ACorruptStoreReadsTheDefaultAndRefusesWrites) {
  put("Software", "Name", text("value"));
  corruptMachineFile();
  cRegistry registry = accessor("Software", "Name");
  cRegistry::ValueTable values;
  int16_t count = -1;

  EXPECT_EQ(registry.Value(), kDefault);
  EXPECT_FALSE(registry.KeyExists());
  registry.EnumerateValues(values, count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(registry.CreateKey());
  EXPECT_THROW(registry.setValue("x"), RegistryError);
}

TEST_F(cRegistryTest, CreateKeyMakesEveryMissingKeyAndFailsWhereNothingCanBeWritten) {
  EXPECT_TRUE(accessor("A\\B\\C").CreateKey());
  EXPECT_TRUE(accessor("a\\b\\c").KeyExists());
  EXPECT_TRUE(accessor("A\\B").CreateKey());

  SqliteRegistryStore unwritable(folderUnderFile());
  EXPECT_FALSE(accessor(unwritable, HKEY_LOCAL_MACHINE, "A").CreateKey());
}

TEST_F(cRegistryTest, ListsValuesWithTheirTerminatingZeroUpToTheFirstFailingStep) {
  put("List", "First", text("1"));
  put("List", "Empty", text(""));
  put("List", "", text("default"));
  put("List", "Long", text(QByteArray(300, 'x')));
  put("List", "Late", text("never listed"));
  cRegistry::ValueTable values{QStringList{"stale"}, QStringList{"stale"}};
  int16_t count = -1;

  accessor("List").EnumerateValues(values, count);

  EXPECT_EQ(count, 3);
  EXPECT_EQ(values[0], (QStringList{"First", "Empty", ""}));
  EXPECT_EQ(values[1], (QStringList{QString::fromLatin1("1\0", 2), QString(1, QChar(0)),
                                    QString::fromLatin1("default\0", 8)}));

  accessor("Missing").EnumerateValues(values, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(values[0].isEmpty() && values[1].isEmpty());
}

TEST_F(cRegistryTest, ListsSubKeys) {
  put("Parent\\beta", "", text(""));
  put("Parent\\Alpha\\Deeper", "", text(""));
  put("Parent\\Gamma", "", text(""));
  QStringList sections{"stale"};
  int16_t count = -1;

  accessor("Parent").EnumerateSections(sections, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(sections, (QStringList{"Alpha", "beta", "Gamma"}));

  accessor("Parent\\Missing").EnumerateSections(sections, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(sections.isEmpty());
}

// A store that makes up `entries` values and sub-keys for every key it opens,
// can fail with an exception when a value is set, and counts open keys.
class MadeUpRegistryStore : public RegistryStore {
 public:
  RegistryStatus RegOpenKeyExA(RegistryKey, const QByteArray&, uint32_t, uint32_t,
                               RegistryKey& key) override {
    key = 1;
    ++openKeys;
    return ERROR_SUCCESS;
  }
  RegistryStatus RegEnumValueA(RegistryKey, uint32_t index, char* name, uint32_t& nameSize,
                               uint32_t& type, char* data, uint32_t& dataSize) override {
    highestIndex = std::max<int64_t>(highestIndex, index);
    if (index >= entries) {
      return ERROR_NO_MORE_ITEMS;
    }
    name[0] = 'v';
    nameSize = 1;
    type = REG_SZ;
    data[0] = '\0';
    dataSize = 1;
    return ERROR_SUCCESS;
  }
  RegistryStatus RegEnumKeyA(RegistryKey, uint32_t index, char* name, uint32_t) override {
    highestIndex = std::max<int64_t>(highestIndex, index);
    if (index >= entries) {
      return ERROR_NO_MORE_ITEMS;
    }
    name[0] = 'k';
    name[1] = '\0';
    return ERROR_SUCCESS;
  }
  RegistryStatus RegCreateKeyExA(RegistryKey, const QByteArray&, uint32_t, uint32_t,
                                 RegistryKey& key, uint32_t&) override {
    key = 1;
    ++openKeys;
    return ERROR_SUCCESS;
  }
  RegistryStatus RegSetValueExA(RegistryKey, const QByteArray&, uint32_t, const char*,
                                uint32_t) override {
    if (failure) {
      std::rethrow_exception(failure);
    }
    return ERROR_SUCCESS;
  }
  RegistryStatus RegCloseKey(RegistryKey) override {
    --openKeys;
    return ERROR_SUCCESS;
  }

  uint32_t entries = 0;
  std::exception_ptr failure;
  int openKeys = 0;
  int64_t highestIndex = -1;
};

TEST_F(cRegistryTest, ListingsStopAt32767Entries) {
  MadeUpRegistryStore madeUp;
  madeUp.entries = 40000;
  cRegistry registry = accessor(madeUp, HKEY_LOCAL_MACHINE, "Many");
  cRegistry::ValueTable values;
  QStringList sections;
  int16_t count = 0;

  registry.EnumerateValues(values, count);
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(values[0].size(), 32767);
  EXPECT_EQ(madeUp.highestIndex, 32766);

  madeUp.highestIndex = -1;
  registry.EnumerateSections(sections, count);
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(sections.size(), 32767);
  EXPECT_EQ(madeUp.highestIndex, 32766);
  EXPECT_EQ(madeUp.openKeys, 0);
}

TEST_F(cRegistryTest, ARunTimeFailureShowsTheBoxThenRaises26001) {
  const struct {
    std::exception_ptr failure;
    QString text;
  } cases[] = {
      {std::make_exception_ptr(std::runtime_error("registry unavailable")),
       "ERROR # 51 : registry unavailable\rPlease exit and try again."},
      {std::make_exception_ptr(std::bad_alloc()),
       "ERROR # 7 : Out of memory\rPlease exit and try again."},
  };
  for (const auto& each : cases) {
    MadeUpRegistryStore failing;
    failing.failure = each.failure;
    messageBox.shown.clear();

    EXPECT_THROW(accessor(failing, HKEY_LOCAL_MACHINE, "Software", "Name").setValue("x"),
                 RegistryError);
    ASSERT_EQ(messageBox.shown.size(), 1);
    EXPECT_EQ(messageBox.shown[0].first, "Sonavel");
    EXPECT_EQ(messageBox.shown[0].second, each.text);
    EXPECT_EQ(failing.openKeys, 0);
  }
}

}  // namespace
