// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <variant>

// A regular file opened for reading, closed at the end of its life. The
// open never waits on what the path names: a FIFO or a device is refused
// after a non-blocking open, before anything is read from it.
class RegularFile {
 public:
  // The file, or why not in a few words ("is not there", "is not a regular file"...).
  static std::variant<RegularFile, QString> open(const QByteArray& path);

  RegularFile(RegularFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  off_t size() const;
  // The whole file from where it was left; empty, with `tooLarge` set, if it
  // holds more than maxBytes.
  QByteArray readAll(qint64 maxBytes, bool* tooLarge) const;

 private:
  explicit RegularFile(int fd) : fd_(fd) {}
  int fd_;
};
