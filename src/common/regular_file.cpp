// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/file_descriptor.h"

namespace regular_file {
namespace {

QString systemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file of this type is not taken; empty for a regular file.
QString refusalOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return {};
  }
  if (S_ISFIFO(mode)) {
    return QStringLiteral("it is a FIFO, not a file");
  }
  if (S_ISDIR(mode)) {
    return QStringLiteral("it is a folder, not a file");
  }
  if (S_ISLNK(mode)) {
    return QStringLiteral("it is a symbolic link, not a file");
  }
  if (S_ISSOCK(mode)) {
    return QStringLiteral("it is a socket, not a file");
  }
  return QStringLiteral("it is a device, not a file");
}

// Opens `native` for reading when it is a regular file; the descriptor is -1
// otherwise, with the check saying why.
int openRegular(const QByteArray& native, Links links, Check& check) {
  struct stat before {};
  const int statted = links == Links::kRefuse ? ::lstat(native.constData(), &before)
                                              : ::stat(native.constData(), &before);
  if (statted != 0) {
    const int error = errno;
    check = error == ENOENT ? Check{} : Check{Check::Found::kRefused, systemReason(error)};
    return -1;
  }
  // Nothing but a regular file is opened: opening a device can do things.
  if (QString why = refusalOf(before.st_mode); !why.isEmpty()) {
    check = {Check::Found::kRefused, why, true};
    return -1;
  }
  // What is there may have been swapped since: the open never waits, and the
  // file opened is checked again.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                                (links == Links::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int error = errno;
    check = error == ENOENT  ? Check{}
            : error == ELOOP ? Check{Check::Found::kRefused, refusalOf(S_IFLNK), true}
                             : Check{Check::Found::kRefused, systemReason(error)};
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    check = {Check::Found::kRefused, refusalOf(opened.st_mode), true};
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never block; the flag would only confuse the
  // libraries given the descriptor.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  check = {Check::Found::kRegular, {}};
  return fd;
}

bool writeAll(int fd, QByteArrayView bytes) {
  const char* data = bytes.data();
  auto left = static_cast<size_t>(bytes.size());
  while (left > 0) {
    const ssize_t wrote = ::write(fd, data, left);
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

off_t File::size() const {
  struct stat status {};
  return ::fstat(fd_, &status) == 0 ? status.st_size : -1;
}

QByteArray File::readAll(qint64 maxBytes, bool* tooLarge) const {
  QByteArray text;
  char piece[16 << 10];
  *tooLarge = false;
  for (;;) {
    const ssize_t got = ::read(fd_, piece, sizeof piece);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    text.append(piece, static_cast<qsizetype>(got));
    if (text.size() > maxBytes) {
      *tooLarge = true;
      return {};
    }
  }
  return text;
}

std::optional<File> Open(const QByteArray& nativePath, Links links, Check* check) {
  Check found;
  const int fd = openRegular(nativePath, links, found);
  if (check != nullptr) {
    *check = found;
  }
  return fd < 0 ? std::nullopt : std::optional<File>(File(fd));
}

std::variant<File, QString> OpenOrSayWhy(const QByteArray& nativePath) {
  Check check;
  std::optional<File> file = Open(nativePath, Links::kFollow, &check);
  if (file) {
    return std::move(*file);
  }
  if (check.found == Check::Found::kMissing) {
    return QStringLiteral("is not there");
  }
  return check.notAFile ? QStringLiteral("is not a regular file")
                        : QStringLiteral("cannot be read (%1)").arg(check.refusal);
}

Check Inspect(const QString& path, Links links) {
  Check check;
  const FileDescriptor fd(openRegular(QFile::encodeName(path), links, check));
  return check;
}

std::optional<QByteArray> Read(const QString& path, qsizetype maxBytes, Links links,
                               QString* refusal) {
  Check check;
  const FileDescriptor fd(openRegular(QFile::encodeName(path), links, check));
  if (refusal != nullptr) {
    *refusal = check.refusal;
  }
  if (fd.get() < 0) {
    return std::nullopt;
  }
  QByteArray bytes;
  bytes.resize(maxBytes);
  qsizetype got = 0;
  while (got < maxBytes) {
    const ssize_t read = ::read(fd.get(), bytes.data() + got, static_cast<size_t>(maxBytes - got));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0) {
      if (refusal != nullptr) {
        *refusal = systemReason(errno);
      }
      return std::nullopt;
    }
    if (read == 0) {
      break;
    }
    got += read;
  }
  bytes.truncate(got);
  return bytes;
}

bool Replace(const QString& path, QByteArrayView bytes, unsigned mode, QString* failure) {
  const QFileInfo entry(path);
  QByteArray temporary =
      QFile::encodeName(entry.absolutePath() + QStringLiteral("/.") + entry.fileName()) + ".XXXXXX";
  const auto fail = [&](int error) {
    if (failure != nullptr) {
      *failure = systemReason(error);
    }
    return false;
  };
  // A new name, created exclusively: nothing already there is written to.
  const FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    return fail(errno);
  }
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0 || !writeAll(fd.get(), bytes) ||
      ::fsync(fd.get()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return fail(error);
  }
  // rename() replaces a link itself, and fails on a folder.
  if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return fail(error);
  }
  return true;
}

}  // namespace regular_file
