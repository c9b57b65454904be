// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/sqlite_registry_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

#include "registry_test_support.h"
#include "support/child_process.h"

namespace {

constexpr uint32_t kBuffer = 255;

// One value walk step into buffers of `nameCapacity` and `dataCapacity` bytes.
struct Step {
  RegistryStatus status = ERROR_SUCCESS;
  QByteArray name;
  QByteArray data;
  uint32_t type = 0;
  uint32_t dataSize = 0;
};

Step enumerateValue(RegistryStore& store, RegistryKey key, uint32_t index,
                    uint32_t nameCapacity = kBuffer, uint32_t dataCapacity = kBuffer) {
  QByteArray name(static_cast<qsizetype>(nameCapacity), ' ');
  QByteArray data(static_cast<qsizetype>(dataCapacity), ' ');
  uint32_t nameSize = nameCapacity;
  Step step;
  step.dataSize = dataCapacity;
  step.status =
      store.RegEnumValueA(key, index, name.data(), nameSize, step.type, data.data(), step.dataSize);
  if (step.status == ERROR_SUCCESS) {
    step.name = name.left(nameSize);
    step.data = data.left(step.dataSize);
  }
  return step;
}

QList<QByteArray> subKeys(RegistryStore& store, RegistryKey key) {
  QList<QByteArray> names;
  std::array<char, kBuffer> name{};
  for (uint32_t index = 0; store.RegEnumKeyA(key, index, name.data(), kBuffer) == ERROR_SUCCESS;
       ++index) {
    names.append(QByteArray(name.data()));
  }
  return names;
}

class SqliteRegistryStoreTest : public RegistryTest {
 protected:
  RegistryKey open(const QByteArray& path, uint32_t access = KEY_QUERY_VALUE) {
    RegistryKey key = 0;
    EXPECT_EQ(store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, key), ERROR_SUCCESS)
        << path.constData();
    return key;
  }
};

TEST_F(SqliteRegistryStoreTest, ReadingAnEmptyStoreCreatesNothing) {
  RegistryKey key = 0;
  EXPECT_EQ(store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_QUERY_VALUE, key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, 0u);

  // The root itself always opens; it holds nothing.
  const RegistryKey root = open("", KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
  EXPECT_EQ(enumerateValue(store, root, 0).status, ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(subKeys(store, root).isEmpty());
  EXPECT_EQ(store.RegCloseKey(root), ERROR_SUCCESS);

  EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(SqliteRegistryStoreTest, KeepsValuesInCreationOrderInAFileOfTheRoot) {
  put("Software\\Sonavel", "Zeta", text("last letter"));
  put("Software\\Sonavel", "", text("default"));
  put("Software\\Sonavel", "Alpha", QByteArray("\x01\x02", 2), 3);

  EXPECT_TRUE(QFileInfo::exists(machineFile()));
  // A second store on the same folder sees what the first wrote.
  SqliteRegistryStore reopened(folder());
  RegistryKey key = 0;
  ASSERT_EQ(
      reopened.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Sonavel", 0, KEY_QUERY_VALUE, key),
      ERROR_SUCCESS);
  const struct {
    QByteArray name;
    QByteArray data;
    uint32_t type;
  } expected[] = {{"Zeta", text("last letter"), REG_SZ},
                  {"", text("default"), REG_SZ},
                  {"Alpha", QByteArray("\x01\x02", 2), 3}};
  for (uint32_t index = 0; index < std::size(expected); ++index) {
    const Step step = enumerateValue(reopened, key, index);
    ASSERT_EQ(step.status, ERROR_SUCCESS) << index;
    EXPECT_EQ(step.name, expected[index].name);
    EXPECT_EQ(step.data, expected[index].data);
    EXPECT_EQ(step.dataSize, static_cast<uint32_t>(expected[index].data.size()));
    EXPECT_EQ(step.type, expected[index].type);
  }
  EXPECT_EQ(enumerateValue(reopened, key, 3).status, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(reopened.RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(SqliteRegistryStoreTest, ComparesNamesWithoutLetterCaseAndKeepsTheFirstSpelling) {
  RegistryKey key = 0;
  uint32_t disposition = 0;
  ASSERT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Sonavel\\Größe", 0, KEY_SET_VALUE,
                                  key, disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\sonavel\\GRÖßE", 0, KEY_SET_VALUE,
                                  key, disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
  put("software\\SONAVEL", "beta", text("b"));
  put("software\\SONAVEL", "Alpha", text("a"));
  put("software\\SONAVEL", "BETA", text("replaced"));

  EXPECT_EQ(subKeys(store, open("Software", KEY_ENUMERATE_SUB_KEYS)), QList<QByteArray>{"Sonavel"});
  const RegistryKey sonavel = open("Software\\Sonavel");
  const Step first = enumerateValue(store, sonavel, 0);
  EXPECT_EQ(first.name, "beta");
  EXPECT_EQ(first.data, text("replaced"));
  EXPECT_EQ(enumerateValue(store, sonavel, 1).name, "Alpha");
  EXPECT_EQ(enumerateValue(store, sonavel, 2).status, ERROR_NO_MORE_ITEMS);
}

TEST_F(SqliteRegistryStoreTest, ListsSubKeysSortedWithoutLetterCase) {
  put("Software\\gamma", "", text(""));
  put("Software\\Alpha", "", text(""));
  put("Software\\beta", "", text(""));
  EXPECT_EQ(subKeys(store, open("Software", KEY_ENUMERATE_SUB_KEYS)),
            (QList<QByteArray>{"Alpha", "beta", "gamma"}));
}

TEST_F(SqliteRegistryStoreTest, AsksForMoreDataWhenANameOrTheDataDoesNotFit) {
  put("Sizes", QByteArray(254, 'n'), QByteArray(255, 'd'));
  put("Sizes", QByteArray(255, 'N'), text("x"));
  put("Sizes", "Big", QByteArray(256, 'D'));
  const RegistryKey key = open("Sizes");

  const Step fits = enumerateValue(store, key, 0);
  EXPECT_EQ(fits.status, ERROR_SUCCESS);
  EXPECT_EQ(fits.name, QByteArray(254, 'n'));
  EXPECT_EQ(fits.dataSize, 255u);
  EXPECT_EQ(enumerateValue(store, key, 1).status, ERROR_MORE_DATA);
  const Step big = enumerateValue(store, key, 2);
  EXPECT_EQ(big.status, ERROR_MORE_DATA);
  EXPECT_EQ(big.dataSize, 256u);
  EXPECT_EQ(enumerateValue(store, key, 2, kBuffer, 256).status, ERROR_SUCCESS);

  put(QByteArray("Sizes\\") + QByteArray(255, 'k'), "", text(""));
  std::array<char, kBuffer> name{};
  EXPECT_EQ(store.RegEnumKeyA(open("Sizes", KEY_ENUMERATE_SUB_KEYS), 0, name.data(), kBuffer),
            ERROR_MORE_DATA);
}

TEST_F(SqliteRegistryStoreTest, RefusesBadHandlesPathsAndMissingAccess) {
  put("Software", "Name", text("value"));
  const RegistryKey enumerateOnly = open("Software", KEY_ENUMERATE_SUB_KEYS);
  const RegistryKey queryOnly = open("Software", KEY_QUERY_VALUE);
  const RegistryKey closed = open("Software");
  ASSERT_EQ(store.RegCloseKey(closed), ERROR_SUCCESS);
  std::array<char, kBuffer> name{};
  RegistryKey key = 0;
  uint32_t disposition = 0;

  EXPECT_EQ(enumerateValue(store, enumerateOnly, 0).status, ERROR_ACCESS_DENIED);
  EXPECT_EQ(store.RegEnumKeyA(queryOnly, 0, name.data(), kBuffer), ERROR_ACCESS_DENIED);
  EXPECT_EQ(store.RegSetValueExA(queryOnly, "Name", REG_SZ, "x", 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(store.RegCreateKeyExA(queryOnly, "Sub", 0, KEY_SET_VALUE, key, disposition),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(enumerateValue(store, closed, 0).status, ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.RegCloseKey(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.RegOpenKeyExA(0, "Software", 0, KEY_QUERY_VALUE, key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.RegSetValueExA(0, "Name", REG_SZ, "x", 2), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\\\Sub", 0, KEY_SET_VALUE, key,
                                  disposition),
            ERROR_BAD_PATHNAME);
  // A key opened below an open key.
  EXPECT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_CREATE_SUB_KEY, key,
                                  disposition),
            ERROR_SUCCESS);
  RegistryKey child = 0;
  EXPECT_EQ(store.RegCreateKeyExA(key, "Child", 0, KEY_QUERY_VALUE, child, disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(subKeys(store, enumerateOnly), QList<QByteArray>{"Child"});
}

TEST_F(SqliteRegistryStoreTest, AReadOnlyStoreReadsButRefusesWrites) {
  put("Software", "Name", text("value"));
  const QByteArray before = [&] {
    QFile file(machineFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  const ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.holds());

  const Step step = enumerateValue(store, open("Software"), 0);
  EXPECT_EQ(step.status, ERROR_SUCCESS);
  EXPECT_EQ(step.data, text("value"));
  RegistryKey key = 0;
  uint32_t disposition = 0;
  EXPECT_EQ(
      store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_SET_VALUE, key, disposition),
      ERROR_ACCESS_DENIED);
  EXPECT_EQ(store.RegSetValueExA(open("Software", KEY_SET_VALUE), "Name", REG_SZ, "x", 2),
            ERROR_ACCESS_DENIED);
  QFile file(machineFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST_F(SqliteRegistryStoreTest, AFolderThatCannotBeMadeOrWrittenRefusesWrites) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  const ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.holds());
  SqliteRegistryStore underFile(folderUnderFile());

  for (RegistryStore* each :
       {static_cast<RegistryStore*>(&store), static_cast<RegistryStore*>(&underFile)}) {
    RegistryKey key = 0;
    uint32_t disposition = 0;
    EXPECT_EQ(
        each->RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_SET_VALUE, key, disposition),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(each->RegSetValueExA(HKEY_LOCAL_MACHINE, "Name", REG_SZ, "x", 2),
              ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(QFileInfo::exists(machineFile()));
}

TEST_F(SqliteRegistryStoreTest, ACorruptFileReadsAsBrokenAndRefusesWrites) {
  corruptMachineFile();
  RegistryKey key = 0;
  uint32_t disposition = 0;
  EXPECT_EQ(store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_QUERY_VALUE, key),
            ERROR_BADDB);
  EXPECT_EQ(enumerateValue(store, HKEY_LOCAL_MACHINE, 0).status, ERROR_BADDB);
  EXPECT_EQ(
      store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_SET_VALUE, key, disposition),
      ERROR_BADDB);
  EXPECT_EQ(store.RegSetValueExA(HKEY_LOCAL_MACHINE, "Name", REG_SZ, "x", 2), ERROR_BADDB);
  EXPECT_EQ(QFileInfo(machineFile()).size(), 4096);
}

TEST_F(SqliteRegistryStoreTest, TwoProcessesCreatingTheStoreAtOnceKeepEveryValue) {
  constexpr int kValuesEach = 20;
  int startSignal[2];
  ASSERT_EQ(::pipe(startSignal), 0);
  const auto writer = [&](const QByteArray& keyName) {
    return support::RunInChild([&, keyName] {
      ::close(startSignal[1]);
      char ignored = 0;
      if (::read(startSignal[0], &ignored, 1) != 0) {  // both start when the pipe closes
        return false;
      }
      SqliteRegistryStore own(folder());
      for (int k = 0; k < kValuesEach; ++k) {
        RegistryKey key = 0;
        uint32_t disposition = 0;
        const QByteArray data = text(QByteArray::number(k));
        if (own.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\" + keyName, 0, KEY_SET_VALUE, key,
                                disposition) != ERROR_SUCCESS ||
            own.RegSetValueExA(key, QByteArray::number(k), REG_SZ, data.constData(),
                               static_cast<uint32_t>(data.size())) != ERROR_SUCCESS) {
          return false;
        }
        own.RegCloseKey(key);
      }
      return true;
    });
  };
  const pid_t first = writer("A");
  const pid_t second = writer("B");
  ::close(startSignal[0]);
  ::close(startSignal[1]);

  EXPECT_EQ(support::WaitForExit(first), 0);
  EXPECT_EQ(support::WaitForExit(second), 0);
  for (const QByteArray keyName : {"A", "B"}) {
    const RegistryKey key = open("Software\\" + keyName);
    for (int k = 0; k < kValuesEach; ++k) {
      const Step step = enumerateValue(store, key, static_cast<uint32_t>(k));
      EXPECT_EQ(step.name, QByteArray::number(k)) << keyName.constData();
      EXPECT_EQ(step.data, text(QByteArray::number(k))) << keyName.constData();
    }
  }
}

}  // namespace
