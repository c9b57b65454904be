// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/disc_image_files.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "cdaudio/disc/disc_source.h"

namespace {

// Sheets are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxSheetBytes = 1 << 20;
constexpr qint64 kSheetPieceBytes = 16 << 10;

// libcdio reads a sheet with fgets() into a buffer of this size, so a longer
// line reaches it as several.
constexpr qsizetype kCueLineBuffer = 4096;
constexpr qsizetype kTocLineBuffer = 512;

// libcdio keeps the tracks of a sheet in a table of 99 and the lead-out, and
// writes every TRACK line into it unchecked.
constexpr int kMaxTracks = 99;

constexpr auto kSectorBytes = static_cast<qint64>(DiscSource::kSectorBytes);
constexpr qint64 kFramesPerSecond = 75;
constexpr qint64 kSamplePairsPerSector = 588;
// Far beyond any disc, and far below what the sums on it could overflow.
constexpr qint64 kLargestTocTime = qint64{1} << 40;

// A Nero image ends in its chunks and a trailer that says where they start:
// "NERO" and a 32-bit offset after 4 bytes, or "NER5" and a 64-bit one.
// libcdio reads at most this much of chunks and trailer.
constexpr qint64 kNeroTrailerBytes = 12;
constexpr qint64 kMaxNeroFooterBytes = 4096;

enum class FileType { kMissing, kRegular, kBlockDevice, kOther };

struct FileState {
  FileType type = FileType::kMissing;
  struct stat status {};
};

// stat() rather than open(): it never waits on what the path names.
FileState fileState(const QByteArray& path) {
  FileState state;
  if (::stat(path.constData(), &state.status) != 0) {
    return state;
  }
  if (S_ISREG(state.status.st_mode)) {
    state.type = FileType::kRegular;
  } else if (S_ISBLK(state.status.st_mode)) {
    state.type = FileType::kBlockDevice;
  } else {
    state.type = FileType::kOther;
  }
  return state;
}

// The fields of one sheet line as strtok() gives them to libcdio: each call
// skips the delimiters given, takes what follows up to the next one and
// consumes that one.
class LineFields {
 public:
  explicit LineFields(QByteArray line) : line_(std::move(line)) {}

  std::optional<QByteArray> next(const char* delimiters) {
    const auto isDelimiter = [&](char c) { return std::strchr(delimiters, c) != nullptr; };
    while (at_ < line_.size() && isDelimiter(line_[at_])) {
      ++at_;
    }
    if (at_ >= line_.size()) {
      return std::nullopt;
    }
    const qsizetype start = at_;
    while (at_ < line_.size() && !isDelimiter(line_[at_])) {
      ++at_;
    }
    QByteArray field = line_.mid(start, at_ - start);
    if (at_ < line_.size()) {
      ++at_;
    }
    return field;
  }

  std::vector<QByteArray> rest(const char* delimiters) {
    std::vector<QByteArray> fields;
    while (auto field = next(delimiters)) {
      fields.push_back(*field);
    }
    return fields;
  }

 private:
  QByteArray line_;
  qsizetype at_ = 0;
};

constexpr const char* kWordDelimiters = " \t\n\r";
constexpr const char* kNameDelimiters = "\"\t\n\r";

// A sheet's lines as libcdio's fgets() hands them over, each with its line
// break if it had one.
std::vector<QByteArray> linesAsLibcdioReadsThem(const QByteArray& text, qsizetype buffer) {
  std::vector<QByteArray> lines;
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype lineBreak = text.indexOf('\n', at);
    const qsizetype end = std::min(lineBreak < 0 ? text.size() : lineBreak + 1, at + buffer - 1);
    lines.push_back(text.mid(at, end - at));
    at = end;
  }
  return lines;
}

// What libcdio's string functions see of a line: nothing after a NUL byte,
// and in a .toc sheet nothing after "//", which starts a comment there.
QByteArray visiblePart(QByteArray line, bool tocSheet) {
  line.truncate(line.indexOf('\0') < 0 ? line.size() : line.indexOf('\0'));
  if (tocSheet && line.contains("//")) {
    line.truncate(line.indexOf("//"));
  }
  return line;
}

// The path libcdio makes of a name in a sheet: absolute names as they are,
// others in the sheet's folder. Repeated slashes are one for the system, but
// a .toc sheet would take "//" for a comment.
QByteArray pathInFolder(const QByteArray& folder, const QByteArray& name) {
  QByteArray path = name.startsWith('/') ? name : folder + '/' + name;
  while (path.contains("//")) {
    path.replace("//", "/");
  }
  return path;
}

QByteArray siblingWithExtension(const QByteArray& path, const char* extension) {
  return path.left(path.lastIndexOf('.') + 1) + extension;
}

// A cdrdao time, MM:SS:FF, as libcdio's parser takes it.
QByteArray msf(qint64 frames) {
  return QByteArray::number(frames / (60 * kFramesPerSecond)) + ':' +
         QByteArray::number(frames / kFramesPerSecond % 60).rightJustified(2, '0') + ':' +
         QByteArray::number(frames % kFramesPerSecond).rightJustified(2, '0');
}

// A cdrdao time, MM:SS:FF or a count of samples, in frames; nullopt for
// anything else.
std::optional<qint64> framesOfTocTime(const QByteArray& time) {
  const QList<QByteArray> parts = time.split(':');
  if (parts.size() != 1 && parts.size() != 3) {
    return std::nullopt;
  }
  qint64 value[3] = {};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    bool number = false;
    value[i] = parts[i].toLongLong(&number);
    if (!number || value[i] < 0 || value[i] > kLargestTocTime) {
      return std::nullopt;
    }
  }
  return parts.size() == 1 ? value[0] / kSamplePairsPerSector
                           : (value[0] * 60 + value[1]) * kFramesPerSecond + value[2];
}

bool holdsRawSectors(const QByteArray& trackMode) {
  return trackMode == "AUDIO" || trackMode == "MODE1_RAW" || trackMode == "MODE2_RAW";
}

// libcdio gives a .toc track a sector size in its file for these modes only;
// for a bare TRACK or another MODE2 it keeps 0 and divides by it.
bool libcdioSizesSectorsOf(const QByteArray& trackMode) {
  return holdsRawSectors(trackMode) || trackMode == "MODE1" || trackMode == "MODE2_FORM_MIX";
}

QString named(const QByteArray& path) {
  return QFile::decodeName(path);
}

uint64_t bigEndian(const QByteArray& bytes, qsizetype at, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

// Whether libcdio can walk a Nero image's chunks without reading past them.
// It believes every length and count in them, so each chunk must lie within
// the footer, hold the entries it claims, and the one chunk of track entries
// give 1 to 99 tracks. A file without a Nero trailer is left to libcdio,
// which finds no disc in it.
QString neroFooterFault(const QByteArray& path) {
  QFile image(named(path));
  const qint64 size = image.size();
  if (!image.open(QIODevice::ReadOnly) || size < kNeroTrailerBytes ||
      !image.seek(size - kNeroTrailerBytes)) {
    return {};
  }
  const QByteArray trailer = image.read(kNeroTrailerBytes);
  if (trailer.size() != kNeroTrailerBytes) {
    return {};
  }
  uint64_t footerStart = 0;
  if (trailer.mid(4, 4) == "NERO") {
    footerStart = bigEndian(trailer, 8, 4);
  } else if (trailer.left(4) == "NER5") {
    footerStart = bigEndian(trailer, 4, 8);
  } else {
    return {};
  }
  QString fault = QStringLiteral("is a Nero image whose chunks libcdio would misread");
  if (footerStart > static_cast<uint64_t>(size - kNeroTrailerBytes) ||
      size - static_cast<qint64>(footerStart) > kMaxNeroFooterBytes ||
      !image.seek(static_cast<qint64>(footerStart))) {
    return fault;
  }
  const QByteArray footer = image.readAll();
  if (footer.size() != size - static_cast<qint64>(footerStart)) {
    return fault;
  }
  constexpr qsizetype kChunkHead = 8;
  constexpr qsizetype kDaoHead = 22;
  int trackChunks = 0;
  uint64_t tracks = 0;
  for (qsizetype at = 0; at < footer.size();) {
    if (footer.size() - at < kChunkHead) {
      return fault;
    }
    const QByteArray id = footer.mid(at, 4);
    const uint64_t length = bigEndian(footer, at + 4, 4);
    if (length > static_cast<uint64_t>(footer.size() - at - kChunkHead)) {
      return fault;
    }
    const auto entries = [&](uint64_t entryBytes) {
      return length % entryBytes == 0 ? length / entryBytes : UINT64_MAX;
    };
    if (id == "CUEX" || id == "CUES" || id == "ETNF" || id == "ETN2") {
      uint64_t count = 0;
      if (id == "CUEX") {
        count = entries(8) % 2 == 0 && entries(8) >= 2 ? (entries(8) - 2) / 2 : UINT64_MAX;
      } else if (id == "CUES") {
        count = entries(8) >= 2 && entries(8) != UINT64_MAX ? (entries(8) - 1) / 2 : UINT64_MAX;
      } else {
        count = entries(id == "ETNF" ? 20 : 32);
      }
      if (++trackChunks > 1 || count < 1 || count > static_cast<uint64_t>(kMaxTracks)) {
        return fault;
      }
      tracks = count;
    } else if (id == "DAOX" || id == "DAOI") {
      const uint64_t trackBytes = id == "DAOX" ? 42 : 30;
      if (length < kDaoHead + std::max<uint64_t>(tracks, 1) * trackBytes) {
        return fault;
      }
    } else if (id == "SINF" || id == "MTYP") {
      if (length != 4) {
        return fault;
      }
    } else if (id == "CDTX") {
      if (entries(18) == UINT64_MAX) {
        return fault;
      }
    } else if (id == "END!" || id == "NERO" || id == "NER5") {
      break;  // where libcdio stops
    }
    at += kChunkHead + static_cast<qsizetype>(length);
  }
  return trackChunks == 1 ? QString() : fault;
}

}  // namespace

std::optional<DiscImageFiles> DiscImageFiles::inspect(const QString& source, QString* refusal) {
  QString why;
  DiscImageFiles files;
  const QByteArray given = QFile::encodeName(source);
  const FileType type = fileState(given).type;
  bool usable = true;
  if (type == FileType::kBlockDevice) {
    files.kind_ = Kind::kDrive;
    files.resolved_ = given;
  } else if (type != FileType::kRegular) {
    usable = false;
    if (type == FileType::kOther) {
      why = QStringLiteral("neither a regular file nor a drive");
    }
  } else {
    // The user's own path is watched: a link pointed elsewhere is another disc.
    usable = files.watch(given, why);
    files.resolved_ = QFile::encodeName(QFileInfo(source).canonicalFilePath());
    usable = usable && !files.resolved_.isEmpty();
  }
  if (usable && files.kind_ != Kind::kDrive) {
    // libcdio tells the kinds apart by these extensions, in either letter case;
    // for a .cue it reads the .bin of the same name, for a .bin the .cue.
    const QByteArray& path = files.resolved_;
    const QString extension = QFileInfo(named(path)).suffix().toLower();
    if (extension == QLatin1String("cue")) {
      files.kind_ = Kind::kCueSheet;
      usable = files.readSheet(path, why) && files.watch(siblingWithExtension(path, "bin"), why) &&
               files.watch(siblingWithExtension(path, "BIN"), why);
    } else if (extension == QLatin1String("bin")) {
      files.kind_ = Kind::kCueSheet;
      for (const char* sheetExtension : {"cue", "CUE"}) {
        const QByteArray sheet = siblingWithExtension(path, sheetExtension);
        usable = usable && files.watch(sheet, why) &&
                 (fileState(sheet).type != FileType::kRegular || files.readSheet(sheet, why));
      }
    } else if (extension == QLatin1String("toc")) {
      files.kind_ = Kind::kTocSheet;
      usable = files.readSheet(path, why);
    } else {
      // A Nero image is one file, its table of contents at the end, so a cut
      // leaves libcdio reading on from what it parsed when the disc was opened.
      files.kind_ = Kind::kImage;
      why = neroFooterFault(path);
      usable = why.isEmpty();
    }
  }
  if (!usable) {
    if (refusal != nullptr) {
      *refusal = why;
    }
    return std::nullopt;
  }
  return files;
}

bool DiscImageFiles::watch(const QByteArray& path, QString& refusal) {
  const FileState state = fileState(path);
  switch (state.type) {
    case FileType::kMissing:
    case FileType::kBlockDevice:
      return true;
    case FileType::kOther:
      refusal = named(path) + QStringLiteral(" is neither a regular file nor a drive");
      return false;
    case FileType::kRegular:
      break;
  }
  const bool known = std::any_of(watched_.begin(), watched_.end(),
                                 [&](const WatchedFile& file) { return file.path == path; });
  if (!known) {
    watched_.push_back(
        {path,
         {state.status.st_dev, state.status.st_ino, state.status.st_mtim, state.status.st_size}});
  }
  return true;
}

off_t DiscImageFiles::watchedSize(const QByteArray& path) const {
  const auto file = std::find_if(watched_.begin(), watched_.end(),
                                 [&](const WatchedFile& watched) { return watched.path == path; });
  return file == watched_.end() ? -1 : file->identity.size;
}

bool DiscImageFiles::readSheet(const QByteArray& sheetPath, QString& refusal) {
  QFile sheet(named(sheetPath));
  if (!sheet.open(QIODevice::ReadOnly)) {
    refusal = QStringLiteral("cannot be read");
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
    refusal = QStringLiteral("is too large for a sheet");
    return false;
  }
  const bool toc = kind_ == Kind::kTocSheet;
  const QByteArray folder = QFile::encodeName(QFileInfo(named(sheetPath)).path());
  QByteArray trackMode;
  int tracks = 0;
  QByteArray rewritten;
  for (const QByteArray& line :
       linesAsLibcdioReadsThem(text, toc ? kTocLineBuffer : kCueLineBuffer)) {
    LineFields fields(visiblePart(line, toc));
    const QByteArray keyword = fields.next(kWordDelimiters).value_or(QByteArray());
    if (keyword == "TRACK") {
      trackMode = fields.next(kWordDelimiters).value_or(QByteArray());
      if (++tracks > kMaxTracks) {
        refusal = QStringLiteral("has more than 99 tracks");
        return false;
      }
      if (toc && !libcdioSizesSectorsOf(trackMode)) {
        refusal = trackMode.isEmpty()
                      ? QStringLiteral("has a TRACK without its mode")
                      : QStringLiteral("has a TRACK of mode ") + QString::fromLatin1(trackMode) +
                            QStringLiteral(", whose sectors libcdio cannot measure");
        return false;
      }
    } else if (toc && tracks == 0 &&
               (keyword == "ISRC" || keyword == "SILENCE" || keyword == "NO")) {
      // libcdio would write them to the track before the first.
      refusal = QString::fromLatin1(keyword) + QStringLiteral(" comes before the first TRACK");
      return false;
    }
    if (!toc) {
      // libcdio reads the .bin beside the sheet; a CD-TEXT file it opens.
      if (keyword == "FILE" || keyword == "CDTEXTFILE") {
        const auto name = fields.next(kNameDelimiters);
        if (name && !watch(pathInFolder(folder, *name), refusal)) {
          return false;
        }
      }
      continue;
    }
    if (keyword == "FILE" || keyword == "AUDIOFILE" || keyword == "DATAFILE") {
      const auto lineForLibcdio = tocLineForLibcdio(line, folder, trackMode, tracks, refusal);
      if (!lineForLibcdio) {
        return false;
      }
      rewritten += *lineForLibcdio;
    } else {
      rewritten += line.endsWith('\n') ? line : line + '\n';
    }
  }
  if (toc) {
    tocForLibcdio_ = rewritten;
  }
  return true;
}

std::optional<QByteArray> DiscImageFiles::tocLineForLibcdio(const QByteArray& line,
                                                            const QByteArray& folder,
                                                            QByteArray& trackMode, int track,
                                                            QString& refusal) {
  LineFields fields(visiblePart(line, true));
  QByteArray keyword = *fields.next(kWordDelimiters);
  const auto name = fields.next(kNameDelimiters);
  if (!name) {
    return line.endsWith('\n') ? line : line + '\n';  // libcdio opens nothing
  }
  const QByteArray path = pathInFolder(folder, *name);
  if (!watch(path, refusal)) {
    return std::nullopt;
  }
  std::vector<QByteArray> times = fields.rest(kWordDelimiters);
  if (keyword == "DATAFILE" && holdsRawSectors(trackMode)) {
    // cdrdao's form, DATAFILE "file" [#offset] [length]: the track is the
    // file's sectors from the offset on, to its end unless a length is given.
    // With two times it is read as FILE, start and length.
    qint64 offset = 0;
    const bool hasOffset = !times.empty() && times.front().startsWith('#');
    if (hasOffset) {
      bool number = false;
      offset = times.front().mid(1).toLongLong(&number);
      if (!number || offset < 0 || offset % kSectorBytes != 0) {
        refusal = QStringLiteral("has a DATAFILE offset that is not a whole number of sectors");
        return std::nullopt;
      }
      times.erase(times.begin());
    }
    if (times.size() > (hasOffset ? 1U : 2U)) {
      refusal = QStringLiteral("has a DATAFILE line with more than an offset and a length");
      return std::nullopt;
    }
    if (times.size() < 2) {
      if (times.empty()) {
        const off_t size = watchedSize(path);
        if (size < 0) {
          refusal = named(path) + QStringLiteral(" is not there");
          return std::nullopt;
        }
        const qint64 frames = (size - offset) / kSectorBytes;
        if (frames <= 0) {
          refusal = QStringLiteral("has a DATAFILE track without a sector of its file");
          return std::nullopt;
        }
        times.push_back(msf(frames));
      }
      times.insert(times.begin(), msf(offset / kSectorBytes));
    }
    keyword = "FILE";
  }
  for (const char forbidden : {'"', '\t', '\n', '\r'}) {
    if (path.contains(forbidden)) {
      refusal = QStringLiteral("names a file whose name a sheet cannot hold");
      return std::nullopt;
    }
  }
  if ((keyword == "FILE" || keyword == "AUDIOFILE") && holdsRawSectors(trackMode) &&
      !times.empty()) {
    // libcdio would place such a track, and the ones after it, where no sheet
    // puts them, and then find no sound in it.
    const auto start = framesOfTocTime(times.front());
    const off_t size = watchedSize(path);
    if (start && size >= 0 && *start >= size / kSectorBytes) {
      refusal = QStringLiteral("track %1 starts at frame %2 of %3, which holds %4 frames")
                    .arg(track)
                    .arg(*start)
                    .arg(named(path))
                    .arg(size / kSectorBytes);
      return std::nullopt;
    }
  }
  QByteArray rewritten = keyword + " \"" + path + '"';
  for (const QByteArray& time : times) {
    rewritten += ' ' + time;
  }
  rewritten += '\n';
  if (rewritten.size() >= kTocLineBuffer) {
    refusal = QStringLiteral("names a file whose path is too long for libcdio");
    return std::nullopt;
  }
  return rewritten;
}

bool DiscImageFiles::stillThere() const {
  if (kind_ == Kind::kDrive) {
    return true;
  }
  return std::all_of(watched_.begin(), watched_.end(), [](const WatchedFile& file) {
    const FileState state = fileState(file.path);
    const Identity& was = file.identity;
    return state.type == FileType::kRegular && state.status.st_dev == was.device &&
           state.status.st_ino == was.inode && state.status.st_mtim.tv_sec == was.modified.tv_sec &&
           state.status.st_mtim.tv_nsec == was.modified.tv_nsec && state.status.st_size == was.size;
  });
}
