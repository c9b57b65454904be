#include "cdaudio/disc_image_files.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Sheets are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxSheetBytes = 1 << 20;
constexpr qint64 kSheetPieceBytes = 16 << 10;

enum class FileType { kMissing, kRegular, kBlockDevice, kOther };

struct FileState {
  FileType type = FileType::kMissing;
  off_t size = 0;
};

// stat() rather than open(): it never waits on what the path names.
FileState fileState(const QByteArray& path) {
  struct stat status {};
  if (::stat(path.constData(), &status) != 0) {
    return {};
  }
  if (S_ISREG(status.st_mode)) {
    return {FileType::kRegular, status.st_size};
  }
  if (S_ISBLK(status.st_mode)) {
    return {FileType::kBlockDevice, 0};
  }
  return {FileType::kOther, 0};
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The file name after a FILE keyword: quoted (libcdio ends it at the next
// quotation mark; there is no escape) or up to the next blank.
struct NameInLine {
  qsizetype start = 0;  // where the name, with its quotation marks, begins
  qsizetype end = 0;    // one past it
  QByteArray name;
};

std::optional<NameInLine> nameAfterKeyword(const QByteArray& line, qsizetype from) {
  qsizetype at = from;
  while (at < line.size() && isBlank(line[at])) {
    ++at;
  }
  if (at >= line.size()) {
    return std::nullopt;
  }
  NameInLine found;
  found.start = at;
  if (line[at] == '"') {
    const qsizetype close = line.indexOf('"', at + 1);
    found.end = close < 0 ? line.size() : close + 1;
    found.name = line.mid(at + 1, (close < 0 ? line.size() : close) - at - 1);
  } else {
    found.end = at;
    while (found.end < line.size() && !isBlank(line[found.end])) {
      ++found.end;
    }
    found.name = line.mid(at, found.end - at);
  }
  if (found.name.isEmpty()) {
    return std::nullopt;
  }
  return found;
}

// The keyword that starts a line of a sheet, in capitals.
QByteArray firstWord(const QByteArray& line, qsizetype& end) {
  qsizetype start = 0;
  while (start < line.size() && isBlank(line[start])) {
    ++start;
  }
  end = start;
  while (end < line.size() && !isBlank(line[end])) {
    ++end;
  }
  return line.mid(start, end - start).toUpper();
}

QByteArray siblingWithExtension(const QByteArray& path, const char* extension) {
  return path.left(path.lastIndexOf('.') + 1) + extension;
}

}  // namespace

std::optional<DiscImageFiles> DiscImageFiles::inspect(const QString& source) {
  DiscImageFiles files;
  files.source_ = QFile::encodeName(source);
  const FileState state = fileState(files.source_);
  if (state.type == FileType::kBlockDevice) {
    files.kind_ = Kind::kDrive;
    return files;
  }
  if (state.type != FileType::kRegular) {
    return std::nullopt;
  }
  // libcdio tells the kinds apart by these extensions, in either letter case;
  // for a .cue it reads the .bin of the same name, for a .bin the .cue.
  const QString extension = QFileInfo(source).suffix().toLower();
  bool usable = true;
  if (extension == QLatin1String("cue")) {
    files.kind_ = Kind::kCueSheet;
    usable = files.addSheet(source, false) &&
             files.addDataFile(QFile::decodeName(siblingWithExtension(files.source_, "bin"))) &&
             files.addDataFile(QFile::decodeName(siblingWithExtension(files.source_, "BIN")));
  } else if (extension == QLatin1String("bin")) {
    files.kind_ = Kind::kCueSheet;
    usable = files.addDataFile(source);
    for (const char* sheetExtension : {"cue", "CUE"}) {
      const QByteArray sheet = siblingWithExtension(files.source_, sheetExtension);
      const FileType type = fileState(sheet).type;
      usable = usable &&
               (type == FileType::kMissing ||
                (type == FileType::kRegular && files.addSheet(QFile::decodeName(sheet), false)));
    }
  } else if (extension == QLatin1String("toc")) {
    files.kind_ = Kind::kTocSheet;
    usable = files.addSheet(source, true);
  } else {
    // A Nero image is one file, its table of contents at the end, so a cut
    // leaves libcdio reading on from what it parsed when the disc was opened.
    files.kind_ = Kind::kImage;
    usable = files.addDataFile(source);
  }
  if (!usable) {
    return std::nullopt;
  }
  return files;
}

bool DiscImageFiles::addDataFile(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  const FileState state = fileState(encoded);
  switch (state.type) {
    case FileType::kMissing:
    case FileType::kBlockDevice:
      return true;
    case FileType::kOther:
      return false;
    case FileType::kRegular:
      break;
  }
  const bool known = std::any_of(dataFiles_.begin(), dataFiles_.end(),
                                 [&](const DataFile& file) { return file.path == encoded; });
  if (!known) {
    dataFiles_.push_back({encoded, state.size});
  }
  return true;
}

bool DiscImageFiles::addSheet(const QString& sheetPath, bool rewriteForLibcdio) {
  QFile sheet(sheetPath);
  if (!sheet.open(QIODevice::ReadOnly)) {
    return false;
  }
  // In pieces: a read of the limit's size takes a buffer that large whatever
  // the sheet holds.
  QByteArray text;
  while (text.size() <= kMaxSheetBytes) {
    const QByteArray piece = sheet.read(kSheetPieceBytes);
    if (piece.isEmpty()) {
      break;
    }
    text += piece;
  }
  if (text.size() > kMaxSheetBytes) {
    return false;
  }
  const QByteArray folder = QFile::encodeName(QFileInfo(sheetPath).path());
  QByteArray rewritten;
  for (QByteArray line : text.split('\n')) {
    qsizetype keywordEnd = 0;
    const QByteArray keyword = firstWord(line, keywordEnd);
    const bool namesAFile =
        keyword == "FILE" ||
        (rewriteForLibcdio && (keyword == "AUDIOFILE" || keyword == "DATAFILE"));
    const auto found = namesAFile ? nameAfterKeyword(line, keywordEnd) : std::nullopt;
    if (found) {
      const QByteArray path =
          found->name.startsWith('/') ? found->name : folder + '/' + found->name;
      if (!addDataFile(QFile::decodeName(path))) {
        return false;
      }
      if (rewriteForLibcdio) {
        if (path.contains('"')) {
          return false;  // a name the sheet cannot hold
        }
        line = line.left(found->start) + '"' + path + '"' + line.mid(found->end);
      }
    }
    if (rewriteForLibcdio) {
      rewritten += line + '\n';
    }
  }
  if (rewriteForLibcdio) {
    tocForLibcdio_ = rewritten;
  }
  return true;
}

bool DiscImageFiles::stillThere() const {
  if (kind_ == Kind::kDrive) {
    return true;
  }
  if (fileState(source_).type != FileType::kRegular) {
    return false;
  }
  return std::all_of(dataFiles_.begin(), dataFiles_.end(), [](const DataFile& file) {
    const FileState state = fileState(file.path);
    return state.type == FileType::kRegular && state.size >= file.size;
  });
}
