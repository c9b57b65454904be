#pragma once

#include <sys/types.h>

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
//
// A .toc sheet's file names are relative to the sheet's folder, while libcdio
// takes them relative to the working directory; tocForLibcdio() is the sheet
// with every name made absolute.
class DiscImageFiles {
 public:
  enum class Kind {
    kDrive,     // a block device
    kCueSheet,  // .cue, or the .bin beside one
    kTocSheet,  // .toc
    kImage,     // any other regular file (.nrg)
  };

  // nullopt when `source` cannot be a disc: it is not there, is neither a
  // regular file nor a block device, or names such a file as its data.
  static std::optional<DiscImageFiles> inspect(const QString& source);

  Kind kind() const { return kind_; }
  // The .toc sheet with absolute file names; empty for other kinds.
  const QByteArray& tocForLibcdio() const { return tocForLibcdio_; }
  // Whether the source and every data file seen by inspect() are still there
  // and no shorter than they were then. A stat() each; always true for a drive.
  bool stillThere() const;

 private:
  struct DataFile {
    QByteArray path;
    off_t size = 0;
  };

  bool addDataFile(const QString& path);
  bool addSheet(const QString& sheetPath, bool rewriteForLibcdio);

  Kind kind_ = Kind::kImage;
  QByteArray source_;
  std::vector<DataFile> dataFiles_;
  QByteArray tocForLibcdio_;
};
