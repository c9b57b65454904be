// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <time.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The files behind a disc source, looked at before libcdio opens any of them.
//
// libcdio opens what it is given with a plain open(), which waits for ever on a
// FIFO (and for a writer that never comes). So only regular files and block
// devices count as discs: the source itself, the cue sheet beside a .bin, the
// .bin libcdio reads beside a .cue and every file a sheet names. A file that
// is not there is left to libcdio, which finds no disc in it without waiting.
// Sheets are read line by line as libcdio reads them, so that the files looked
// at are the files libcdio opens.
//
// libcdio looks for a sheet's data beside the path it is given; that path is
// the source with its symbolic links resolved, so that a link to a sheet in
// another folder finds the sheet's own data.
//
// A .toc sheet's file names are relative to the sheet's folder, while libcdio
// takes them relative to the working directory; tocForLibcdio() is the sheet
// with every name made absolute, and with each cdrdao DATAFILE line of a track
// of raw sectors (whose time libcdio takes for the track's start where cdrdao
// means its length) written as the FILE line that reads the same sectors.
class DiscImageFiles {
 public:
  enum class Kind {
    kDrive,     // a block device
    kCueSheet,  // .cue, or the .bin beside one
    kTocSheet,  // .toc
    kImage,     // any other regular file (.nrg)
  };

  // nullopt when `source` cannot be a disc: it is not there, is neither a
  // regular file nor a block device, or is a sheet that names such a file or
  // that libcdio would misread. Then `refusal`, if given, is set to why, in a
  // few words for the user, or to nothing when there is no file at all.
  static std::optional<DiscImageFiles> inspect(const QString& source, QString* refusal = nullptr);

  Kind kind() const { return kind_; }
  // The path libcdio opens: the source with its symbolic links resolved.
  const QByteArray& pathForLibcdio() const { return resolved_; }
  // The .toc sheet as libcdio is to read it; empty for other kinds.
  const QByteArray& tocForLibcdio() const { return tocForLibcdio_; }
  // Whether the source and every file seen by inspect() are still the files
  // they were then: there, and of the same device, inode, modification time
  // and size. Another file in a file's place is another disc. A stat() each;
  // always true for a drive.
  bool stillThere() const;

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    off_t size = 0;
  };
  struct WatchedFile {
    QByteArray path;
    Identity identity;
  };

  bool watch(const QByteArray& path, QString& refusal);
  bool readSheet(const QByteArray& sheetPath, QString& refusal);
  std::optional<QByteArray> tocLineForLibcdio(const QByteArray& line, const QByteArray& folder,
                                              QByteArray& trackMode, int track, QString& refusal);
  off_t watchedSize(const QByteArray& path) const;

  Kind kind_ = Kind::kImage;
  QByteArray resolved_;
  std::vector<WatchedFile> watched_;  // the source first
  QByteArray tocForLibcdio_;
};
