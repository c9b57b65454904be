// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/read_only_folder.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <array>
#include <utility>

namespace support {

namespace {

using CapabilityData = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

bool capabilities(CapabilityData& data, bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(set ? SYS_capset : SYS_capget, &header, data.data()) == 0;
}

void setModes(const QString& folder, QFile::Permissions folderMode, QFile::Permissions fileMode) {
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files)) {
    QFile::setPermissions(dir.filePath(name), fileMode);
  }
  QFile::setPermissions(folder, folderMode);
}

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kSearchable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(QString folder) : folder_(std::move(folder)) {
  setModes(folder_, kReadOnly | kSearchable, kReadOnly);
  CapabilityData data{};
  if (capabilities(data, false)) {
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    capabilitiesDropped_ = capabilities(data, true);
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  CapabilityData data{};
  if (capabilitiesDropped_ && capabilities(data, false)) {
    data[0].effective |= data[0].permitted & (1u << CAP_DAC_OVERRIDE);
    capabilities(data, true);
  }
  setModes(folder_, kReadOnly | kSearchable | QFile::WriteOwner, kReadOnly | QFile::WriteOwner);
}

bool ReadOnlyFolder::holds() const {
  const QByteArray probe = QFile::encodeName(QDir(folder_).filePath(QStringLiteral("probe")));
  const int created = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (created >= 0) {
    ::close(created);
    ::unlink(probe.constData());
    return false;
  }
  const QDir dir(folder_);
  for (const QString& name : dir.entryList(QDir::Files)) {
    const int opened = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_WRONLY);
    if (opened >= 0) {
      ::close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace support
