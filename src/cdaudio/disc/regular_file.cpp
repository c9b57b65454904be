// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::variant<RegularFile, QString> RegularFile::open(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return QStringLiteral("is not there");
    }
    return QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
  }
  RegularFile file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return QStringLiteral("is not a regular file");
  }
  // Reads of a regular file never block; the flag would only confuse libraries.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

off_t RegularFile::size() const {
  struct stat status {};
  return ::fstat(fd_, &status) == 0 ? status.st_size : -1;
}

QByteArray RegularFile::readAll(qint64 maxBytes, bool* tooLarge) const {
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
