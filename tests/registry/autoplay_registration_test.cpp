// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/autoplay_registration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fakes/forwarding_registry_store.h"
#include "registry/c_registry.h"
#include "registry_test_support.h"

namespace {

constexpr char kKey[] = "SOFTWARE\\Classes\\AudioCD\\shell\\play\\command";
const QString kCommand = QStringLiteral("\"/opt/sonavel/bin\\sonavel.exe\" %1");

// Passes every call on to a store and counts the calls that write.
class WriteCountingStore : public fakes::ForwardingRegistryStore {
 public:
  using ForwardingRegistryStore::ForwardingRegistryStore;

  RegistryStatus RegCreateKeyExA(RegistryKey parent, const QByteArray& subKey, uint32_t options,
                                 uint32_t access, RegistryKey& key,
                                 uint32_t& disposition) override {
    ++writes;
    return ForwardingRegistryStore::RegCreateKeyExA(parent, subKey, options, access, key,
                                                    disposition);
  }
  RegistryStatus RegSetValueExA(RegistryKey key, const QByteArray& name, uint32_t type,
                                const char* data, uint32_t size) override {
    ++writes;
    return ForwardingRegistryStore::RegSetValueExA(key, name, type, data, size);
  }

  int writes = 0;
};

// A stream kept in memory, for what the registration reports.
class CapturedStream {
 public:
  CapturedStream() { open(); }
  ~CapturedStream() {
    close();
    std::free(buffer_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* file() const { return file_; }
  // What was written since the last call; the stream starts afresh.
  std::string take() {
    close();
    std::string text(buffer_ != nullptr ? buffer_ : "", size_);
    std::free(buffer_);
    buffer_ = nullptr;
    open();
    return text;
  }

 private:
  void open() {
    file_ = open_memstream(&buffer_, &size_);
    if (file_ == nullptr) {
      throw std::runtime_error("open_memstream failed");
    }
  }
  void close() {
    std::fclose(file_);
    file_ = nullptr;
  }

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

class AutoPlayRegistrationTest : public RegistryTest {
 protected:
  // The values of the command key as listed: names, then data.
  cRegistry::ValueTable commandValues() {
    cRegistry registry(store, application, messageBox);
    registry.setClassKey(HKEY_LOCAL_MACHINE);
    registry.setSectionKey(kKey);
    cRegistry::ValueTable values;
    int16_t count = 0;
    registry.EnumerateValues(values, count);
    return values;
  }

  std::string registerAndReadErrors(RegistryStore& on) {
    errors.take();
    RegisterAutoPlayHandler(on, application, messageBox, errors.file());
    return errors.take();
  }

  CapturedStream errors;
};

TEST_F(AutoPlayRegistrationTest, WritesTheCommandOnlyWhenItDiffers) {
  const struct {
    const char* why;
    const char* path;
    const char* storedName;  // nothing stored when null
    QString stored;
    QString programBaseName;
    bool written;
  } cases[] = {
      {"key missing", kKey, nullptr, "", "sonavel", true},
      {"already right", kKey, "", kCommand, "sonavel", false},
      {"already right under a key spelled otherwise",
       "Software\\classes\\audiocd\\Shell\\Play\\Command", "", kCommand, "sonavel", false},
      {"another program's", kKey, "", "\"C:\\Program Files\\Player\\play.exe\" %1", "sonavel",
       true},
      {"other letter case", kKey, "", "\"/opt/sonavel/bin\\SONAVEL.EXE\" %1", "sonavel", true},
      {"only another value", kKey, "Other", kCommand, "sonavel", true},
      {"program file named otherwise", kKey, nullptr, "", "sonavel-nightly", true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.why);
    QFile::remove(machineFile());
    if (each.storedName != nullptr) {
      put(each.path, each.storedName, text(each.stored.toUtf8()));
    }
    application.programBaseName = each.programBaseName;
    WriteCountingStore counting(store);

    RegisterAutoPlayHandler(counting, application, messageBox, errors.file());

    EXPECT_EQ(counting.writes > 0, each.written);
    const cRegistry::ValueTable values = commandValues();
    const qsizetype at = values[0].indexOf(QString());
    ASSERT_GE(at, 0);
    EXPECT_EQ(values[1][at], kCommand + QChar(0));
  }
  EXPECT_EQ(errors.take(), "");
  EXPECT_TRUE(messageBox.shown.isEmpty());
}

TEST_F(AutoPlayRegistrationTest, NeedsNoWriteAccessWhenTheCommandIsRight) {
  put(kKey, "", text(kCommand.toUtf8()));
  const ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.holds());

  EXPECT_EQ(registerAndReadErrors(store), "");
  EXPECT_EQ(commandValues()[1], QStringList{kCommand + QChar(0)});
}

TEST_F(AutoPlayRegistrationTest, AFailedWriteIsOneLineOnStandardErrorAndStartUpGoesOn) {
  const std::string line =
      "sonavel.cRegistry: error 26001: Failed to set registry value Key: '-2147483646',"
      "Section: 'SOFTWARE\\Classes\\AudioCD\\shell\\play\\command',Key: '' to value: "
      "'\"/opt/sonavel/bin\\sonavel.exe\" %1'\n";
  {
    put(kKey, "", text("\"/usr/bin/other-player\" %1"));
    const ReadOnlyFolder readOnly(folder());
    ASSERT_TRUE(readOnly.holds());
    EXPECT_EQ(registerAndReadErrors(store), line) << "read-only folder";
  }
  corruptMachineFile();
  EXPECT_EQ(registerAndReadErrors(store), line) << "corrupt store file";
  SqliteRegistryStore unwritable(folderUnderFile());
  EXPECT_EQ(registerAndReadErrors(unwritable), line) << "folder that cannot be made";
  EXPECT_TRUE(messageBox.shown.isEmpty());
}

}  // namespace
