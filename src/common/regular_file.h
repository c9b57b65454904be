// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <variant>

// Opening the files the program keeps, so that nothing put in a file's place
// can stop the program or send a write elsewhere. A FIFO, a device or a
// folder where a file belongs is refused without waiting: every open is
// non-blocking and what it opened must be a regular file. Where a link
// could send a write to another file (a shared folder, the cache the helper
// writes), a link is refused as well.
//
// A refusal says why in a few words ("it is a FIFO, not a file"), for the
// caller's one line; a missing file is not a refusal.
namespace regular_file {

enum class Links { kFollow, kRefuse };

// What is at a path the program means to open.
struct Check {
  enum class Found { kMissing, kRegular, kRefused };
  Found found = Found::kMissing;
  QString refusal;  // why, when refused
  // Refused for what is there (a FIFO, a folder, a link...), not for an
  // error of the system's.
  bool notAFile = false;
};

// A regular file opened for reading, closed at the end of its life. Its
// reads block as any file's do.
class File {
 public:
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int fd() const { return fd_; }
  off_t size() const;
  // The rest of the file from where it was left; empty, with `tooLarge`
  // set, if it holds more than maxBytes.
  QByteArray readAll(qint64 maxBytes, bool* tooLarge) const;

 private:
  friend std::optional<File> Open(const QByteArray& nativePath, Links links, Check* check);
  // Open(), following links, with why not in words for a line that names the
  // file first: "is not there", "is not a regular file", "cannot be read
  // (Permission denied)".
  std::variant<File, QString> OpenOrSayWhy(const QByteArray& nativePath);
  explicit File(int fd) : fd_(fd) {}
  int fd_;
};

// Opens the file at `nativePath` (the bytes the system names it by) as
// Inspect() looks at it: nullopt, with `check` saying why, for one missing
// or refused.
std::optional<File> Open(const QByteArray& nativePath, Links links, Check* check);
// Open(), following links, with why not in words for a line that names the
// file first: "is not there", "is not a regular file", "cannot be read
// (Permission denied)".
std::variant<File, QString> OpenOrSayWhy(const QByteArray& nativePath);

// Looks at `path` by opening it for reading, without blocking; a file that
// exists but cannot be read is refused with the system's reason.
Check Inspect(const QString& path, Links links);

// The file's first `maxBytes` bytes, nullopt when it is missing or refused
// (`refusal` then says why, or stays empty for a missing file).
std::optional<QByteArray> Read(const QString& path, qsizetype maxBytes, Links links,
                               QString* refusal);

// Replaces the file at `path` whole or not at all: a new file is written in
// the same folder, made durable, and renamed over `path`. A link at `path`
// is replaced, never followed; a folder there is not replaced. The new file
// gets `mode`. False with the reason in `failure` when it cannot.
bool Replace(const QString& path, QByteArrayView bytes, unsigned mode, QString* failure);

}  // namespace regular_file
