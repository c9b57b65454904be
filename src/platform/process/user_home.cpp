// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/user_home.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <vector>

namespace {

// The home folder of `uid` in the user database, empty when it has none.
QString DatabaseHomeFolder(uid_t uid) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
      return {};
    }
    return QFile::decodeName(found->pw_dir);
  }
}

}  // namespace

QString HomeFolderFor(const QByteArray& homeVariable, uid_t uid) {
  if (!homeVariable.isEmpty()) {
    return QFile::decodeName(homeVariable);
  }
  const QString fromDatabase = DatabaseHomeFolder(uid);
  return fromDatabase.isEmpty() ? QStringLiteral("/") : fromDatabase;
}

QString UserHomeFolder() {
  return HomeFolderFor(qgetenv("HOME"), ::getuid());
}
