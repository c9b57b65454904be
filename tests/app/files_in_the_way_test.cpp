// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program keeps, with something else in its place: a FIFO, a
// folder, a link to another file of the user's, a file it may not read. No
// read waits, no write goes through the link, a refusal is one line naming
// the file, and the program goes on as if the file were missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <string>

#include "catalogue/sqlite_settings_store.h"
#include "online/lookup_answer.h"
#include "online/online_cache.h"
#include "online/online_lookup_setting.h"
#include "registry/sqlite_registry_store.h"
#include "support/named_case.h"
#include "support/stderr_capture.h"

namespace {

const QString kDiscId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
const QByteArray kVictimBytes = "another file of the user's\n";

enum class InTheWay { kFifo, kFolder, kLink, kUnreadable };

struct KeptFile {
  const char* name;
  QString (*path)(const QString& folder);
  // Reads the file as the program does; true when the answer is the one a
  // missing file gives.
  bool (*readAsMissing)(const QString& folder);
  // Writes the file as the program does; nullptr for a file it only reads.
  void (*write)(const QString& folder);
  // Whether a link to a regular file is read as the file it names.
  bool followsLinks;
  // Whether the program itself says why on stderr (the registry's caller does).
  bool tellsWhy;
};

QString CataloguePath(const QString& folder) {
  return folder + QStringLiteral("/settings.sqlite3");
}
QString RegistryPath(const QString& folder) {
  return folder + QStringLiteral("/HKEY_LOCAL_MACHINE.sqlite3");
}
QString SettingPath(const QString& folder) {
  return folder + QStringLiteral("/online.conf");
}
QString NamesPath(const QString& folder) {
  return folder + QLatin1Char('/') + kDiscId + QStringLiteral(".names");
}
QString CoverPath(const QString& folder) {
  return folder + QLatin1Char('/') + kDiscId + QStringLiteral(".jpg");
}

LookupAnswer FoundAnswer() {
  LookupAnswer answer;
  answer.outcome = LookupAnswer::Outcome::Found;
  answer.discId = kDiscId;
  answer.checkedAtSeconds = 5;
  answer.title = QStringLiteral("Title");
  answer.trackTitles = {QStringLiteral("One")};
  return answer;
}

const KeptFile kKeptFiles[] = {
    {"catalogue", CataloguePath,
     [](const QString& folder) {
       SqliteSettingsStore store(CataloguePath(folder));
       return !store.read(QStringLiteral("TEMBRA"), QStringLiteral("x"), QStringLiteral("y"));
     },
     [](const QString& folder) {
       SqliteSettingsStore store(CataloguePath(folder), std::chrono::milliseconds(0));
       EXPECT_THROW(
           store.writeAll(QStringLiteral("TEMBRA"),
                          {{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}}),
           SettingsWriteError);
     },
     false, true},
    {"registry", RegistryPath,
     [](const QString& folder) {
       SqliteRegistryStore store(folder);
       RegistryKey key = 0;
       const RegistryStatus status =
           store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_QUERY_VALUE, key);
       // Refused as a file that may not be read; the key is not there.
       return status == ERROR_ACCESS_DENIED || status == ERROR_FILE_NOT_FOUND;
     },
     [](const QString& folder) {
       SqliteRegistryStore store(folder);
       RegistryKey key = 0;
       uint32_t disposition = 0;
       EXPECT_EQ(store.RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0,
                                       KEY_SET_VALUE | KEY_CREATE_SUB_KEY, key, disposition),
                 ERROR_ACCESS_DENIED);
     },
     false, false},
    {"online_setting", SettingPath,
     [](const QString& folder) {
       return OnlineLookupSetting::enabled(QString(), SettingPath(folder));
     },
     nullptr, true, true},
    {"cache_names", NamesPath,
     [](const QString& folder) { return !OnlineCache(folder).answer(kDiscId); },
     [](const QString& folder) {
       const OnlineCache cache(folder);
       if (QFileInfo(NamesPath(folder)).isDir()) {
         EXPECT_FALSE(cache.keepAnswer(FoundAnswer()));
         return;
       }
       // The entry is replaced by a file of its own.
       EXPECT_TRUE(cache.keepAnswer(FoundAnswer()));
       EXPECT_EQ(cache.answer(kDiscId), FoundAnswer());
     },
     false, true},
    {"cache_cover", CoverPath,
     [](const QString& folder) { return OnlineCache(folder).coverFile(kDiscId).isEmpty(); },
     [](const QString& folder) {
       const OnlineCache cache(folder);
       if (QFileInfo(CoverPath(folder)).isDir()) {
         EXPECT_FALSE(cache.keepCover(kDiscId, "jpeg", QStringLiteral("jpg")));
         return;
       }
       EXPECT_TRUE(cache.keepCover(kDiscId, "jpeg", QStringLiteral("jpg")));
       EXPECT_EQ(cache.coverFile(kDiscId), QFileInfo(CoverPath(folder)).absoluteFilePath());
     },
     false, true},
};

struct Case {
  std::string name;
  const KeptFile* file;
  InTheWay inTheWay;
};
using named_case::PrintTo;

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const KeptFile& file : kKeptFiles) {
    for (const auto& [kind, word] :
         {std::pair{InTheWay::kFifo, "fifo"}, std::pair{InTheWay::kFolder, "folder"},
          std::pair{InTheWay::kLink, "link"}, std::pair{InTheWay::kUnreadable, "unreadable"}}) {
      cases.push_back({std::string(file.name) + "_" + word, &file, kind});
    }
  }
  return cases;
}

// While it lives, this thread lacks the capabilities that let root read any
// file, so that a file of mode 0000 is unreadable whoever runs the tests.
class WithoutReadOverride {
 public:
  WithoutReadOverride() {
    if (change(false)) {
      data_[0].effective &= ~(kOverrides);
      dropped_ = change(true);
    }
  }
  ~WithoutReadOverride() {
    if (dropped_ && change(false)) {
      data_[0].effective |= data_[0].permitted & kOverrides;
      change(true);
    }
  }
  WithoutReadOverride(const WithoutReadOverride&) = delete;
  WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

 private:
  static constexpr uint32_t kOverrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
  bool change(bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data_.data()) == 0;
  }
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data_{};
  bool dropped_ = false;
};

int LinesNaming(const std::string& text, const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  int lines = 0;
  for (const QByteArray& line : QByteArray::fromStdString(text).split('\n')) {
    lines += line.contains(name) ? 1 : 0;
  }
  return lines;
}

class FilesInTheWayTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(victimFolder.isValid());
    victim = victimFolder.filePath(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kVictimBytes);
  }

  // Puts the thing in the file's place.
  void plant(const QString& path, InTheWay kind) {
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
      case InTheWay::kFifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
      case InTheWay::kFolder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
      case InTheWay::kLink:
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), native.constData()), 0);
        break;
      case InTheWay::kUnreadable: {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0000);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        break;
      }
    }
  }

  QByteArray victimBytes() const {
    QFile file(victim);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder;
  QTemporaryDir victimFolder;
  QString victim;
};

TEST_P(FilesInTheWayTest, IsReadAsMissingWithOneLineAndNeverWrittenThrough) {
  const Case& each = GetParam();
  const QString path = each.file->path(folder.path());
  plant(path, each.inTheWay);
  const WithoutReadOverride unprivileged;
  if (each.inTheWay == InTheWay::kUnreadable) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
      ::close(fd);
      GTEST_SKIP() << "this process reads a file of mode 0000";
    }
  }
  const bool followed = each.inTheWay == InTheWay::kLink && each.file->followsLinks;

  {
    const StderrCapture errors;
    EXPECT_TRUE(each.file->readAsMissing(folder.path()));
    const bool refused = each.file->tellsWhy && !followed;
    EXPECT_EQ(LinesNaming(errors.text(), path), refused ? 1 : 0) << errors.text();
  }
  if (each.file->write != nullptr) {
    const StderrCapture errors;
    each.file->write(folder.path());
  }
  EXPECT_EQ(victimBytes(), kVictimBytes);
  EXPECT_EQ(QFileInfo(victim).size(), kVictimBytes.size());
}

INSTANTIATE_TEST_SUITE_P(EveryKeptFile, FilesInTheWayTest, ::testing::ValuesIn(AllCases()),
                         named_case::RowName{});

}  // namespace
