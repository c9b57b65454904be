// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/cue_disc_source.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cdaudio/disc/cue_sheet_text.h"
#include "cdaudio/disc/libcue_sheet_reader.h"
#include "cdaudio/disc/playable_tracks.h"
#include "cdaudio/disc/sndfile_audio_file.h"
#include "common/log_categories.h"
#include "common/regular_file.h"

namespace {

// Sheets are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxSheetBytes = 1 << 20;
// A sector of CD audio is 588 stereo pairs of 16-bit samples: 588 * 4 = 2352 bytes. Lengths and
// positions inside files are counted in pairs, places on the disc in sectors.
constexpr int64_t kPairsPerSector = 588;
constexpr int64_t kBytesPerSector = static_cast<int64_t>(DiscSource::kSectorBytes);

// What a rip compressed later is most often called.
constexpr std::array kOtherAudioExtensions = {"flac", "wav", "aiff", "aif",
                                              "FLAC", "WAV", "AIFF", "AIF"};

QString named(const QByteArray& path) {
  return QFile::decodeName(path);
}

// The dot must come after the last slash, or a dot in a folder's name would be cut at:
// "/rips.old/disc" stays whole, while "/rips/disc.wav" gives "/rips/disc".
QByteArray withoutExtension(const QByteArray& path) {
  const qsizetype dot = path.lastIndexOf('.');
  return dot > path.lastIndexOf('/') ? path.left(dot) : path;
}

QByteArray pathInFolder(const QByteArray& folder, const QByteArray& name) {
  return name.startsWith('/') ? name : folder + '/' + name;
}

// stat() follows symbolic links, so a link to nothing counts as missing, while a folder counts as
// there.
bool exists(const QByteArray& path) {
  struct stat status {};
  return ::stat(path.constData(), &status) == 0;
}

// Where a name a sheet written on Windows gives may be here: with its
// backslashes as folder separators in the sheet's folder, then its last part
// beside the sheet (the sheet moved with its files from the folder or drive
// it names). None for a name without a backslash.
std::vector<QByteArray> windowsFormsOf(const QByteArray& sheetFolder, const QByteArray& name) {
  std::vector<QByteArray> forms;
  if (!name.contains('\\')) {
    return forms;
  }
  QByteArray slashed = name;
  slashed.replace('\\', '/');
  // A name from a drive or a root has no meaning below the sheet's folder, so only its last part
  // is tried: C:\Music\Album.flac gives <folder>/Album.flac alone, while CD1\Album.wav gives
  // <folder>/CD1/Album.wav and then <folder>/Album.wav.
  const bool rooted = slashed.startsWith('/') || (slashed.size() >= 2 && slashed[1] == ':');
  if (!rooted) {
    forms.push_back(sheetFolder + '/' + slashed);
  }
  forms.push_back(sheetFolder + '/' + slashed.mid(slashed.lastIndexOf('/') + 1));
  return forms;
}

// The words are compared in capitals, as CueSheet::File holds them. Only the two raw types settle
// the byte order here; for any other word the file's own header decides.
AudioFileLayout layoutOf(const QByteArray& type) {
  if (type == "BINARY") {
    return AudioFileLayout::kRawLittleEndian;
  }
  if (type == "MOTOROLA") {
    return AudioFileLayout::kRawBigEndian;
  }
  return AudioFileLayout::kHeader;
}

// The sector size of a file whose every track is data in sectors smaller than
// CD audio's; 0 for a file that holds audio.
int32_t dataSectorBytesOf(const CueSheet& sheet, std::size_t file) {
  int32_t bytes = 0;
  for (const CueSheet::Track& track : sheet.tracks) {
    if (static_cast<std::size_t>(track.index1.file) != file) {
      continue;
    }
    // One track of audio, or of full-size sectors, is enough to have the file opened as audio. A
    // file in which no track has its INDEX 01 also ends at 0.
    if (track.audio || track.sectorBytes == kBytesPerSector) {
      return 0;
    }
    bytes = track.sectorBytes;
  }
  return bytes;
}

// A sheet's text: UTF-8 where it is valid UTF-8, else Latin-1 (a sheet
// written on Windows).
QString decoded(const QByteArray& text) {
  // Bytes that are not valid UTF-8 decode to replacement characters, so encoding the result again
  // no longer gives the same bytes. A lone E9 comes back as EF BF BD, and the text is then read as
  // Latin-1, where E9 is an e with an acute accent.
  const QString utf8 = QString::fromUtf8(text);
  return utf8.toUtf8() == text ? DiscText::cleaned(utf8)
                               : DiscText::cleaned(QString::fromLatin1(text));
}

// Shifting the unsigned value gives the same byte order on every machine: -2 is FFFE and is
// written as FE, FF.
void putLittleEndian(int16_t sample, std::byte* out) {
  const auto bits = static_cast<uint16_t>(sample);
  out[0] = static_cast<std::byte>(bits & 0xFF);
  out[1] = static_cast<std::byte>(bits >> 8);
}

// Reads `samples` samples of `file` from pair `at` on into `into`, as CD audio
// is laid out (16-bit little-endian): straight in where this machine's own
// shorts are that, else through `scratch`.
bool readLittleEndian(AudioFile& file, int64_t at, std::byte* into, std::size_t samples,
                      std::vector<int16_t>& scratch) {
  if constexpr (std::endian::native == std::endian::little) {
    // The caller's buffer is one of bytes and may start at an odd address, where it must not be
    // used as shorts; such a read goes through `scratch` too.
    if (reinterpret_cast<std::uintptr_t>(into) % alignof(int16_t) == 0) {
      return file.read(at, std::span(reinterpret_cast<int16_t*>(into), samples));
    }
  }
  // The size of `scratch` is what tells read() how many samples to fetch, so it has to be exact.
  // The vector belongs to the caller, so its memory is used again by later reads.
  scratch.resize(samples);
  if (!file.read(at, scratch)) {
    return false;
  }
  for (const int16_t sample : scratch) {
    putLittleEndian(sample, into);
    into += 2;
  }
  return true;
}

}  // namespace

CueDiscSource::CueDiscSource(QString sheetPath) : sheetPath_(std::move(sheetPath)) {}

CueDiscSource::~CueDiscSource() = default;

void CueDiscSource::tellWhy(const QString& why) const {
  qCWarning(sonavelDisc, "sonavel: %s: %s", QFile::encodeName(sheetPath_).constData(),
            qUtf8Printable(why));
}

std::optional<DiscToc> CueDiscSource::open() {
  // Opening again starts from nothing: the old layout, files and watch list go, and so does the
  // mark of a failed read.
  close();
  const QByteArray given = QFile::encodeName(sheetPath_);
  struct stat status {};
  if (::stat(given.constData(), &status) != 0) {
    return std::nullopt;  // no disc, as an empty drive is none
  }
  auto opened = regular_file::OpenOrSayWhy(given);
  if (const auto* why = std::get_if<QString>(&opened)) {
    tellWhy(*why);
    return std::nullopt;
  }
  bool tooLarge = false;
  const QByteArray text = std::get<regular_file::File>(opened).readAll(kMaxSheetBytes, &tooLarge);
  if (tooLarge) {
    tellWhy(QStringLiteral("is too large for a cue sheet"));
    return std::nullopt;
  }
  QString fault;
  const auto sheetText = CueSheetText::of(text, &fault);
  // The reader runs only on a text that passed the first check, and both report through `fault`,
  // so the single message below serves either.
  const auto sheet = sheetText ? LibcueSheetReader::read(*sheetText, &fault) : std::nullopt;
  if (!sheet) {
    tellWhy(fault);
    return std::nullopt;
  }
  // From here on there is state to undo, so each return without a disc calls close() first.
  watch(given);
  const QByteArray folder =
      QFile::encodeName(QFileInfo(QFileInfo(sheetPath_).canonicalFilePath()).path());
  std::vector<int64_t> fileFrames;
  // files_ and fileFrames get one entry for each of the sheet's files, in the same order, because
  // a Piece names its file by that index. A file of data only still gets its entry.
  for (std::size_t f = 0; f < sheet->files.size(); ++f) {
    int64_t frames = 0;
    auto file = openFile(folder, *sheet, f, frames);
    if (!file) {
      close();
      return std::nullopt;
    }
    files_.push_back(std::move(*file));
    fileFrames.push_back(frames);
  }
  auto layout = CueDiscLayout::of(*sheet, fileFrames);
  if (const auto* why = std::get_if<QString>(&layout)) {
    tellWhy(*why);
    close();
    return std::nullopt;
  }
  layout_ = std::move(std::get<CueDiscLayout>(layout));
  // Tracks out of their place are left out, and said so; the others play.
  std::vector<PlayableTracks::Numbered> numbered;
  // The layout's tracks are matched to the sheet's by position. Each carries its number along,
  // since positions no longer agree once tracks have been left out.
  for (std::size_t i = 0; i < sheet->tracks.size(); ++i) {
    numbered.push_back({sheet->tracks[i].number, layout_->tracks()[i]});
  }
  const PlayableTracks playable = PlayableTracks::of(numbered, layout_->leadOutLsn());
  std::vector<DiscToc::Track> tracks;
  for (const PlayableTracks::Numbered& kept : playable.tracks) {
    tracks.push_back(kept.track);
  }
  auto toc = DiscToc::fromTracks(std::move(tracks), layout_->leadOutLsn());
  // This waits until the table of contents is made, because the end of the message depends on
  // whether an audio track is left in it.
  if (!playable.faults.empty()) {
    tellWhy(playable.faults.join(QStringLiteral("; ")) +
            (toc && toc->hasAudioTrack() ? QStringLiteral("; the other tracks play")
                                         : QStringLiteral("; no track is left to play")));
  }
  if (!toc) {
    // When faults were found, the message above has already told why.
    if (playable.faults.empty()) {
      tellWhy(QStringLiteral("its tracks cannot be played"));
    }
    close();
    return std::nullopt;
  }
  // Looks the title up by the sheet's number, not by position; the first track with that number
  // counts, and a number not found gives an empty title.
  const auto titleOf = [&](int number) {
    for (const CueSheet::Track& track : sheet->tracks) {
      if (track.number == number) {
        return track.title;
      }
    }
    return QByteArray();
  };
  const bool named =
      !sheet->title.isEmpty() || !sheet->performer.isEmpty() ||
      std::any_of(sheet->tracks.begin(), sheet->tracks.end(),
                  [](const CueSheet::Track& track) { return !track.title.isEmpty(); });
  if (named) {
    DiscText names;
    names.title = decoded(sheet->title);
    names.performer = decoded(sheet->performer);
    // One title is added for each track kept, empty ones included, so that titles and tracks stay
    // in step: with tracks 1, 2 and 4 kept, the third title is that of track 4.
    for (const PlayableTracks::Numbered& kept : playable.tracks) {
      names.trackTitles.push_back(decoded(titleOf(kept.number)));
    }
    toc->setText(std::move(names));
  }
  return toc;
}

// Tries the name as given, then its Windows forms, then other extensions, and last the sheet's own
// name. On success `frames` holds the file's length in sectors and the file really used is being
// watched; on nullopt the reason has been told.
std::optional<CueDiscSource::SheetFile> CueDiscSource::openFile(const QByteArray& sheetFolder,
                                                                const CueSheet& sheet,
                                                                std::size_t file, int64_t& frames) {
  const CueSheet::File& named_ = sheet.files[file];
  const QByteArray given = pathInFolder(sheetFolder, named_.name);
  QByteArray path = given;
  const std::vector<QByteArray> windowsForms = windowsFormsOf(sheetFolder, named_.name);
  // A name that exists as written wins, even with a backslash in it. If no form exists either,
  // `path` stays as given, so later messages name what the sheet asks for.
  if (!exists(given)) {
    for (const QByteArray& form : windowsForms) {
      if (exists(form)) {
        path = form;
        tellWhy(named(given) + QStringLiteral(" is not there; playing ") + named(form) +
                QStringLiteral(", its name read as a Windows one"));
        break;
      }
    }
  }
  // Nothing is read from a file of data, but its length still counts, as it moves everything after
  // it along the disc. With sectors of 2048 bytes, 20480000 bytes are 10000 frames; a part sector
  // at the end is dropped.
  if (const int32_t dataBytes = dataSectorBytesOf(sheet, file); dataBytes > 0) {
    auto opened = regular_file::OpenOrSayWhy(path);
    if (const auto* why = std::get_if<QString>(&opened)) {
      tellWhy(named(path) + QLatin1Char(' ') + *why);
      return std::nullopt;
    }
    frames = std::get<regular_file::File>(opened).size() / dataBytes;
    watch(path);
    return SheetFile{};
  }
  QByteArray used = path;
  OpenedAudioFile opened = SndfileAudioFile::open(path, layoutOf(named_.type));
  // The search hangs on this exact text from SndfileAudioFile::open(): change the wording there
  // and it no longer runs. A file that is there but cannot be played is not replaced by another.
  if (const auto* why = std::get_if<QString>(&opened);
      why != nullptr && *why == QLatin1String("is not there")) {
    // A rip compressed later keeps its name with another extension; a sheet
    // of one file renamed with its image names the image by its old name,
    // which players that look for <sheet>.bin never noticed.
    std::vector<std::pair<QByteArray, AudioFileLayout>> candidates;
    std::vector<QByteArray> stems{withoutExtension(path)};
    for (const QByteArray& form : windowsForms) {
      stems.push_back(withoutExtension(form));
    }
    candidates.reserve(stems.size() * std::size(kOtherAudioExtensions) + 2);
    for (const QByteArray& stem : stems) {
      for (const char* extension : kOtherAudioExtensions) {
        candidates.emplace_back(stem + '.' + extension, AudioFileLayout::kHeader);
      }
    }
    // With several files, the sheet's name could not tell which of them is meant. These two come
    // last, so a file that keeps the name in the sheet is preferred, and they are read with the
    // layout of the sheet's type.
    if (sheet.files.size() == 1) {
      const QByteArray sheetStem =
          withoutExtension(QFile::encodeName(QFileInfo(sheetPath_).canonicalFilePath()));
      candidates.emplace_back(sheetStem + ".bin", layoutOf(named_.type));
      candidates.emplace_back(sheetStem + ".BIN", layoutOf(named_.type));
    }
    // The first candidate that exists settles it, even if it then fails to open; `used` makes the
    // message below name that file and not the missing one.
    for (const auto& [sibling, siblingLayout] : candidates) {
      if (sibling == path || !exists(sibling)) {
        continue;
      }
      opened = SndfileAudioFile::open(sibling, siblingLayout);
      used = sibling;
      tellWhy(named(path) + QStringLiteral(" is not there; playing ") + named(sibling) +
              QStringLiteral(" beside it"));
      break;
    }
  }
  if (const auto* why = std::get_if<QString>(&opened)) {
    tellWhy(named(used) + QLatin1Char(' ') + *why);
    return std::nullopt;
  }
  SheetFile sheetFile{std::move(std::get<std::unique_ptr<AudioFile>>(opened)), 0};
  // The exact count is kept beside the rounded one, so that a read knows where the file ends
  // inside its last sector: 1000 pairs make 2 frames, of which the last 176 pairs are silence.
  sheetFile.pairs = sheetFile.audio->frames();
  // A rip of whole sectors; a last part sector is made whole with silence.
  frames = (sheetFile.pairs + kPairsPerSector - 1) / kPairsPerSector;
  watch(used);
  return sheetFile;
}

// Notes what the file is now, for present() to compare with later. A path that stat() cannot reach
// adds nothing and gives false.
bool CueDiscSource::watch(const QByteArray& path) {
  struct stat status {};
  if (::stat(path.constData(), &status) != 0) {
    return false;
  }
  watched_.push_back({path, status.st_dev, status.st_ino, status.st_mtim, status.st_size});
  return true;
}

// With the layout gone, present() and readAudioSectors() both give false until open() succeeds
// again. It may be called with nothing open.
void CueDiscSource::close() {
  layout_.reset();
  files_.clear();
  watched_.clear();
  readFailed_ = false;
}

// Reads no file contents. Device and inode show a file replaced by another under the same name;
// time and size show one written in place.
bool CueDiscSource::present() {
  if (!layout_ || readFailed_) {
    return false;
  }
  return std::all_of(watched_.begin(), watched_.end(), [](const Identity& was) {
    struct stat status {};
    return ::stat(was.path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_dev == was.device && status.st_ino == was.inode &&
           status.st_mtim.tv_sec == was.modified.tv_sec &&
           status.st_mtim.tv_nsec == was.modified.tv_nsec && status.st_size == was.size;
  });
}

// `out` must be a whole number of sectors, at least one, all before the lead-out. A false after a
// failed read can leave `out` partly written.
bool CueDiscSource::readAudioSectors(int32_t lsn, std::span<std::byte> out) {
  if (!layout_ || out.empty() || out.size() % DiscSource::kSectorBytes != 0 || lsn < 0) {
    return false;
  }
  // In 64 bits the sum with `lsn` cannot overflow and slip past the check below.
  const int64_t sectors = static_cast<int64_t>(out.size() / DiscSource::kSectorBytes);
  if (lsn + sectors > layout_->leadOutLsn()) {
    return false;
  }
  // Only what no file fills is silence: the rest is written once, read in.
  std::byte* silentFrom = out.data();
  const auto silenceUpTo = [&silentFrom](std::byte* until) {
    std::fill(silentFrom, until, std::byte{0});
    silentFrom = until;
  };
  const auto& pieces = layout_->pieces();
  // Finds the first piece that starts after `lsn`, then steps back to the one holding it: with
  // pieces at 0, 150 and 1000, a read from 150 finds 1000 and steps back to 150.
  auto piece = std::upper_bound(
      pieces.begin(), pieces.end(), lsn,
      [](int32_t frame, const CueDiscLayout::Piece& p) { return frame < p.startLsn; });
  if (piece != pieces.begin()) {
    --piece;
  }
  const int64_t end = lsn + sectors;
  for (; piece != pieces.end() && piece->startLsn < end; ++piece) {
    // The part of the piece that the read covers: sectors 145 to 154 and a piece from 150 on give
    // from = 150 and until = 155.
    const int64_t from = std::max<int64_t>(lsn, piece->startLsn);
    const int64_t until = std::min<int64_t>(end, int64_t{piece->startLsn} + piece->frames);
    // Skipping leaves silentFrom where it was, so the next silenceUpTo() fills this stretch as
    // well.
    if (piece->file < 0 || from >= until) {
      continue;  // silence
    }
    SheetFile& file = files_[static_cast<std::size_t>(piece->file)];
    if (!file.audio) {
      continue;  // data, never played
    }
    // For a piece at 150 that starts at its file's frame 0, sector 152 begins at pair 2 * 588 =
    // 1176.
    const int64_t firstPair = (piece->fileFrame + from - piece->startLsn) * kPairsPerSector;
    // Stops at the file's real end: of 1000 pairs, a read of the second sector gets 1000 - 588 =
    // 412. A start beyond the end gives 0, not a negative count.
    const int64_t pairs =
        std::min((until - from) * kPairsPerSector, std::max<int64_t>(0, file.pairs - firstPair));
    if (pairs <= 0) {
      continue;
    }
    std::byte* into = out.data() + (from - lsn) * kBytesPerSector;
    silenceUpTo(into);
    const auto samples = static_cast<std::size_t>(pairs * AudioFile::kChannels);
    if (!readLittleEndian(*file.audio, firstPair, into, samples, samples_)) {
      // The mark stays until close() or open(), so after one failed read present() reports the
      // disc as gone.
      readFailed_ = true;
      return false;
    }
    silentFrom = into + samples * 2;
  }
  // Fills what follows the last samples read, or the whole buffer if no file had a part in it.
  silenceUpTo(out.data() + out.size());
  return true;
}
