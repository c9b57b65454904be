// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/libcdio_disc_source.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "cdaudio/disc/drive_capabilities.h"
#include "cdaudio/disc/drive_choice.h"
#include "cdaudio/disc/nero_track_flags.h"
#include "cdaudio/disc/playable_tracks.h"
#include "common/file_descriptor.h"
#include "common/log_categories.h"

namespace {

// libcdio's default handler ends the process on an error message (a directory
// given as the image is one); the player goes on instead. Its words are for a
// developer ("fread (): Input/output error" says neither which file nor what
// it means to the player), so they are debug lines: the player says in its own
// line which disc could not be opened and why.
void logLibcdioMessage(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN) {
    return;
  }
  std::string_view text(message);
  while (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  const QByteArray line(text.data(), static_cast<qsizetype>(text.size()));
  qCDebug(sonavelDisc, "libcdio: %s", line.constData());
}

// READ CD of more sectors than this is refused by some drives; libcdio's own
// reads keep to it.
constexpr int32_t kDriveReadSectors = 25;

bool isImageDriver(driver_id_t driver) {
  return driver == DRIVER_BINCUE || driver == DRIVER_CDRDAO || driver == DRIVER_NRG;
}

// The tracks libcdio gives, numbered as the disc or sheet numbers them.
struct LibcdioToc {
  std::vector<PlayableTracks::Numbered> tracks;
  int32_t leadOutLsn = 0;
};

std::optional<LibcdioToc> readToc(CdIo_t* disc) {
  const track_t first = cdio_get_first_track_num(disc);
  const track_t count = cdio_get_num_tracks(disc);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    qCDebug(sonavelDisc, "libcdio gives no tracks (first %d, count %d)", int{first}, int{count});
    return std::nullopt;
  }
  LibcdioToc toc;
  for (int number = first; number < first + count; ++number) {
    const auto track = static_cast<track_t>(number);
    const lsn_t start = cdio_get_track_lsn(disc, track);
    const track_format_t format = cdio_get_track_format(disc, track);
    if (start == CDIO_INVALID_LSN || format == TRACK_FORMAT_ERROR) {
      qCDebug(sonavelDisc, "libcdio gives no %s for track %d",
              start == CDIO_INVALID_LSN ? "start" : "format", number);
      return std::nullopt;
    }
    const bool audio = format == TRACK_FORMAT_AUDIO;
    // A drive's control bits, a cue sheet's FLAGS PRE, a .toc's PRE_EMPHASIS.
    const bool preEmphasis =
        audio && cdio_get_track_preemphasis(disc, track) == CDIO_TRACK_FLAG_TRUE;
    toc.tracks.push_back({number, {static_cast<int32_t>(start), audio, preEmphasis}});
  }
  const lsn_t leadOut = cdio_get_track_lsn(disc, CDIO_CDROM_LEADOUT_TRACK);
  if (leadOut == CDIO_INVALID_LSN) {
    qCDebug(sonavelDisc, "libcdio gives no lead-out");
    return std::nullopt;
  }
  toc.leadOutLsn = static_cast<int32_t>(leadOut);
  return toc;
}

// Some discs flag pre-emphasis in the Q sub-channel of their tracks and not in
// the table of contents. Asks a drive for the formatted Q (16 bytes a sector:
// the control bits in the high nibble of the first byte, ADR in the low one)
// of a track's first sectors; a frame's Q may hold the catalogue number or an
// ISRC (ADR 2, 3) instead of its position (ADR 1), whose control bits are the
// track's. nullopt from a drive that cannot give the sub-channel.
std::optional<bool> readPreEmphasisFromQ(CdIo_t* drive, int32_t startLsn, uint32_t sectors) {
  constexpr uint32_t kSectorsAsked = 3;
  constexpr std::size_t kQBytes = 16;
  constexpr uint8_t kFormattedQ = 2;
  constexpr uint8_t kPreEmphasisBit = 0x10;
  sectors = std::min(sectors, kSectorsAsked);
  std::array<uint8_t, kSectorsAsked * kQBytes> q{};
  const driver_return_code_t result =
      mmc_read_cd(drive, q.data(), startLsn, 0, false, false, 0, false, false, 0, kFormattedQ,
                  static_cast<uint16_t>(kQBytes), sectors);
  if (result != DRIVER_OP_SUCCESS) {
    qCDebug(sonavelDisc, "the drive gives no Q sub-channel at frame %d: %s", int{startLsn},
            cdio_driver_errmsg(result));
    return std::nullopt;
  }
  for (std::size_t i = 0; i < sectors; ++i) {
    const uint8_t controlAndAdr = q[i * kQBytes];
    if ((controlAndAdr & 0x0F) == 1) {
      return (controlAndAdr & kPreEmphasisBit) != 0;
    }
  }
  return false;
}

// mm:ss of a frame count, to the nearest second.
QString minutesAndSeconds(int32_t frames) {
  const int32_t seconds = (frames + 37) / 75;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void tellWhy(const QString& source, const QString& why) {
  qCWarning(sonavelDisc, "sonavel: %s: %s", QFile::encodeName(source).constData(),
            qUtf8Printable(why));
}

// libcdio reads a cue or .toc sheet's texts as Latin-1, which sheets written
// today seldom are: a text whose bytes, taken back, are valid UTF-8 with at
// least one character beyond ASCII was UTF-8 all along. A true Latin-1 text
// almost never reads as valid UTF-8.
QString undoLatin1Reading(const QString& text) {
  for (const QChar character : text) {
    if (character.unicode() > 0xFF) {
      return text;
    }
  }
  const QByteArray bytes = text.toLatin1();
  if (std::none_of(bytes.begin(), bytes.end(),
                   [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; })) {
    return text;
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8.decode(bytes);
  return utf8.hasError() ? text : decoded;
}

// The disc's CD-TEXT in language block 0, or in the first block there is, for
// these tracks; what libcdio gives is UTF-8, converted from the character set
// the disc declares.
DiscText readDiscText(CdIo_t* disc, const std::vector<PlayableTracks::Numbered>& tracks,
                      bool sheet) {
  cdtext_t* cdText = cdio_get_cdtext(disc);  // belongs to the handle
  if (cdText == nullptr) {
    return {};
  }
  const cdtext_lang_t* languages = cdtext_list_languages_v2(cdText);
  if (languages != nullptr) {
    for (int block = 0; block < 8; ++block) {
      if (languages[block] != CDTEXT_LANGUAGE_BLOCK_UNUSED) {
        cdtext_set_language_index(cdText, block);
        break;
      }
    }
  }
  const auto field = [&](cdtext_field_t key, track_t track) {
    const char* value = cdtext_get_const(cdText, key, track);
    if (value == nullptr) {
      return QString();
    }
    const QString text = QString::fromUtf8(value);
    return DiscText::cleaned(sheet ? undoLatin1Reading(text) : text);
  };
  DiscText text;
  text.title = field(CDTEXT_FIELD_TITLE, 0);
  text.performer = field(CDTEXT_FIELD_PERFORMER, 0);
  for (const PlayableTracks::Numbered& numbered : tracks) {
    text.trackTitles.push_back(field(CDTEXT_FIELD_TITLE, static_cast<track_t>(numbered.number)));
  }
  return text;
}

}  // namespace

void LibcdioDiscSource::HandleCloser::operator()(CdIo_t* handle) const {
  cdio_destroy(handle);
}

LibcdioDiscSource::LibcdioDiscSource(QString source) : source_(std::move(source)) {
  cdio_log_set_handler(logLibcdioMessage);
}

LibcdioDiscSource::~LibcdioDiscSource() = default;

std::optional<DiscToc> LibcdioDiscSource::open() {
  close();
  becomingReady_ = false;
  // An empty source means the default drive; libcdio would fall back to an image
  // file named "image.nrg" in the working directory.
  driver_id_t driver = source_.isEmpty() ? DRIVER_DEVICE : DRIVER_UNKNOWN;
  QString path = source_;
  if (source_.isEmpty()) {
    const QByteArray drive = DriveChoice::fromSystem();
    if (drive.isEmpty()) {
      return std::nullopt;
    }
    path = QFile::decodeName(drive);
  }
  QString refusal;
  files_ = DiscImageFiles::inspect(path, &refusal);
  if (!files_) {
    if (!refusal.isEmpty()) {
      tellWhy(path, refusal);
    }
    return std::nullopt;
  }
  // An image goes to the driver of its kind only: libcdio would try a sheet
  // it refuses as a Nero image next, unchecked.
  const bool imageFile = files_->kind() != DiscImageFiles::Kind::kDrive;
  if (!imageFile && !driveReady(files_->pathForLibcdio())) {
    close();
    return std::nullopt;
  }
  QByteArray name = files_->pathForLibcdio();
  if (files_->kind() == DiscImageFiles::Kind::kCueSheet) {
    driver = DRIVER_BINCUE;
  } else if (files_->kind() == DiscImageFiles::Kind::kImage) {
    driver = DRIVER_NRG;
  } else if (files_->kind() == DiscImageFiles::Kind::kTocSheet) {
    tocCopy_ = std::make_unique<QTemporaryFile>(folderForTocCopy() +
                                                QStringLiteral("/sonavel-XXXXXX.toc"));
    if (!tocCopy_->open() ||
        tocCopy_->write(files_->tocForLibcdio()) != files_->tocForLibcdio().size() ||
        !tocCopy_->flush()) {
      tellWhy(path, QStringLiteral("cannot write the copy of it that libcdio reads in %1: %2")
                        .arg(QFileInfo(tocCopy_->fileTemplate()).absolutePath(),
                             tocCopy_->errorString()));
      close();
      return std::nullopt;
    }
    name = QFile::encodeName(tocCopy_->fileName());
    driver = DRIVER_CDRDAO;
  }
  disc_.reset(cdio_open(name.constData(), driver));
  // libcdio has read the copy whole: gone now, it cannot be left behind.
  tocCopy_.reset();
  if (!disc_) {
    qCDebug(sonavelDisc, "libcdio cannot open %s with its driver for %s", name.constData(),
            cdio_driver_describe(driver));
  }
  const auto sheetToc = disc_ ? readToc(disc_.get()) : std::nullopt;
  if (!sheetToc) {
    if (imageFile) {
      tellWhy(path, QStringLiteral("libcdio cannot read it as a disc (SONAVEL_DEBUG=1 shows why)"));
    }
    close();
    return std::nullopt;
  }
  int32_t leadOutLsn = sheetToc->leadOutLsn;
  if (imageFile && reachesPastWhatLibcdioReads(leadOutLsn)) {
    leadOutLsn = kFramesLibcdioReads;
    tellWhy(path,
            QStringLiteral("its data runs past the first 2 GiB of its file, more than libcdio "
                           "can read; it plays up to %1")
                .arg(minutesAndSeconds(leadOutLsn)));
  }
  const PlayableTracks playable = PlayableTracks::of(sheetToc->tracks, leadOutLsn);
  std::vector<DiscToc::Track> tracks;
  // libcdio tells no flags of a Nero image's tracks.
  const std::set<int> neroPreEmphasis =
      cdio_get_driver_id(disc_.get()) == DRIVER_NRG
          ? NeroTrackFlags::preEmphasised(QFile::decodeName(files_->pathForLibcdio()))
          : std::set<int>();
  for (const PlayableTracks::Numbered& numbered : playable.tracks) {
    tracks.push_back(numbered.track);
    if (numbered.track.audio && neroPreEmphasis.contains(numbered.number)) {
      tracks.back().preEmphasis = true;
    }
  }
  if (!isImageDriver(cdio_get_driver_id(disc_.get()))) {
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      DiscToc::Track& track = tracks[k];
      if (track.audio && !track.preEmphasis) {
        const int32_t end = k + 1 < tracks.size() ? tracks[k + 1].startLsn : leadOutLsn;
        track.preEmphasisMayBeInQ = true;
        qFlags_.push_back({track.startLsn, static_cast<uint32_t>(end - track.startLsn), {}});
      }
    }
  }
  auto toc = DiscToc::fromTracks(std::move(tracks), leadOutLsn);
  const driver_id_t openedWith = cdio_get_driver_id(disc_.get());
  image_ = isImageDriver(openedWith);
  if (toc && image_) {
    leadOutLsn_ = toc->leadOutLsn();
    if (!imageHoldsItsLastSector()) {
      // libcdio lets a .toc promise more than its file holds. Said alone: the
      // tracks out of place would play, were it not for this.
      tellWhy(path, QStringLiteral("its data ends before its last track does"));
      close();
      return std::nullopt;
    }
  }
  if (!playable.faults.empty()) {
    tellWhy(path, playable.faults.join(QStringLiteral("; ")) +
                      (toc && toc->hasAudioTrack() ? QStringLiteral("; the other tracks play")
                                                   : QStringLiteral("; no track is left to play")));
  }
  if (!toc) {
    if (playable.faults.empty() && imageFile) {
      tellWhy(path, QStringLiteral("its tracks cannot be played"));
    }
    close();
    return std::nullopt;
  }
  leadOutLsn_ = toc->leadOutLsn();
  // With the table of contents, so that no later read waits for the disc.
  toc->setText(readDiscText(disc_.get(), playable.tracks,
                            openedWith == DRIVER_BINCUE || openedWith == DRIVER_CDRDAO));
  if (!image_) {
    // Clears a change noted before this disc was read.
    cdio_get_media_changed(disc_.get());
    errorBits_ = driveGivesErrorBits();
    if (errorBits_) {
      // Before the reader thread reads: it allocates nothing of its own.
      withErrors_.reserve(static_cast<std::size_t>(kDriveReadSectors) *
                          (kSectorBytes + kErrorBytes));
    }
  }
  return toc;
}

QString LibcdioDiscSource::folderForTocCopy() {
  // The user's runtime folder goes at logout, and only the user may write it;
  // a TMPDIR that names no folder is passed over, not taken for the root.
  for (const QString& folder :
       {qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("TMPDIR")}) {
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isAbsolute() && info.isDir()) {
      return info.absoluteFilePath();
    }
  }
  return QStringLiteral("/tmp");
}

bool LibcdioDiscSource::driveReady(const QByteArray& path) {
  // The drive's own status: libcdio would take a drive that is spinning up for
  // an empty one, or wait in the kernel for each of its questions.
  const FileDescriptor drive(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (drive.get() < 0) {
    const int error = errno;
    qCDebug(sonavelDisc, "cannot open the drive %s: %s", path.constData(), std::strerror(error));
    if (error == EACCES || error == EPERM) {
      tellWhy(QFile::decodeName(path),
              QStringLiteral("no permission to read the drive; a member of its group (cdrom) "
                             "may: sudo adduser $USER cdrom, then log in again"));
    }
    return false;
  }
  becomingReady_ = ::ioctl(drive.get(), CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DRIVE_NOT_READY;
  return !becomingReady_;
}

bool LibcdioDiscSource::reachesPastWhatLibcdioReads(int32_t leadOutLsn) {
  std::vector<std::byte> sector(kSectorBytes);
  return leadOutLsn > kFramesLibcdioReads && !readSectors(sector.data(), leadOutLsn - 1, 1) &&
         readSectors(sector.data(), kFramesLibcdioReads - 1, 1);
}

bool LibcdioDiscSource::imageHoldsItsLastSector() {
  std::vector<std::byte> sector(kSectorBytes);
  return readSectors(sector.data(), leadOutLsn_ - 1, 1);
}

bool LibcdioDiscSource::readSectors(std::byte* out, int32_t lsn, uint32_t sectors) {
  const driver_return_code_t result = cdio_read_audio_sectors(disc_.get(), out, lsn, sectors);
  if (result != DRIVER_OP_SUCCESS) {
    qCDebug(sonavelDisc, "libcdio cannot read %u sectors at frame %d: %s", sectors, int{lsn},
            cdio_driver_errmsg(result));
  }
  return result == DRIVER_OP_SUCCESS;
}

bool LibcdioDiscSource::driveGivesErrorBits() {
  std::array<uint8_t, 64> answer{};
  const driver_return_code_t result =
      mmc_mode_sense_10(disc_.get(), answer.data(), answer.size(), CDIO_MMC_CAPABILITIES_PAGE);
  const auto capabilities = result == DRIVER_OP_SUCCESS ? DriveCapabilities::fromModeSense(answer)
                                                        : std::optional<DriveCapabilities>();
  qCDebug(sonavelDisc, "the drive %s C2 error pointers and %s",
          capabilities && capabilities->c2Pointers ? "gives" : "gives no",
          !capabilities                  ? "tells nothing of its CD-DA stream"
          : capabilities->accurateStream ? "reads CD-DA accurately"
                                         : "does not read CD-DA accurately");
  return capabilities && capabilities->c2Pointers;
}

bool LibcdioDiscSource::preEmphasisInQ(int32_t trackStartLsn) {
  const auto track = std::find_if(qFlags_.begin(), qFlags_.end(), [&](const QFlag& flag) {
    return flag.startLsn == trackStartLsn;
  });
  if (track == qFlags_.end()) {
    return false;
  }
  if (!track->preEmphasis.has_value()) {
    const auto read = qRefused_
                          ? std::nullopt
                          : readPreEmphasisFromQ(disc_.get(), track->startLsn, track->sectors);
    // A drive that gives no sub-channel is not asked for the other tracks.
    qRefused_ = !read;
    track->preEmphasis = read.value_or(false);
  }
  return *track->preEmphasis;
}

void LibcdioDiscSource::close() {
  disc_.reset();
  qFlags_.clear();
  qRefused_ = false;
  errorBits_ = false;
  speed_.reset();
  speedRefused_ = false;
  tocCopy_.reset();
  files_.reset();
  leadOutLsn_ = 0;
  image_ = false;
  driveDiscGone_ = false;
  imageReadFailed_ = false;
}

bool LibcdioDiscSource::present() {
  if (!disc_) {
    return false;
  }
  if (image_) {
    return !imageReadFailed_ && files_->stillThere();
  }
  return !driveDiscGone_;
}

void LibcdioDiscSource::checkPresence() {
  if (!disc_ || image_ || driveDiscGone_) {
    return;
  }
  // Any change since open() means the table of contents may be another disc's;
  // a drive that cannot tell is taken to keep its disc.
  const int answer = cdio_get_media_changed(disc_.get());
  const int error = errno;
  if (answer < 0) {
    qCDebug(sonavelDisc, "libcdio cannot tell whether the disc was changed: %s (%s)",
            cdio_driver_errmsg(static_cast<driver_return_code_t>(answer)), std::strerror(error));
  }
  if (isMediaChange(answer) || (answer < 0 && isDriveGone(error))) {
    driveDiscGone_ = true;
  }
}

bool LibcdioDiscSource::isMediaChange(int answer) {
  return answer == 1;
}

bool LibcdioDiscSource::isDriveGone(int error) {
  return error == ENODEV || error == ENXIO || error == EIO;
}

bool LibcdioDiscSource::readAudioSectors(int32_t lsn, std::span<std::byte> out) {
  if (!disc_ || out.empty() || out.size() % kSectorBytes != 0) {
    return false;
  }
  if (!image_) {
    return readDrive(lsn, out);
  }
  const auto sectors = static_cast<uint32_t>(out.size() / kSectorBytes);
  const bool read = readSectors(out.data(), lsn, sectors);
  if (!read && lsn >= 0 && lsn + static_cast<int64_t>(sectors) <= leadOutLsn_) {
    imageReadFailed_ = true;  // its table of contents promised these sectors
  }
  return read;
}

bool LibcdioDiscSource::readDrive(int32_t lsn, std::span<std::byte> out) {
  for (std::size_t offset = 0; offset < out.size();) {
    const auto sectors =
        std::min<std::size_t>(kDriveReadSectors, (out.size() - offset) / kSectorBytes);
    if (!readSectors(out.data() + offset, lsn, static_cast<uint32_t>(sectors))) {
      // A scratch, or a disc that has gone: the drive tells which.
      checkPresence();
      return false;
    }
    offset += sectors * kSectorBytes;
    lsn += static_cast<int32_t>(sectors);
  }
  return true;
}

bool LibcdioDiscSource::readAudioSectorsWithErrors(int32_t lsn, std::span<std::byte> out,
                                                   std::span<std::byte> errors) {
  if (!errorBits_ || image_ || !disc_) {
    return DiscSource::readAudioSectorsWithErrors(lsn, out, errors);
  }
  if (out.empty() || out.size() % kSectorBytes != 0 ||
      errors.size() != out.size() / kSectorBytes * kErrorBytes) {
    return false;
  }
  constexpr std::size_t kBlock = kSectorBytes + kErrorBytes;
  for (std::size_t sector = 0; sector < out.size() / kSectorBytes;) {
    const auto sectors =
        std::min<std::size_t>(kDriveReadSectors, out.size() / kSectorBytes - sector);
    withErrors_.resize(sectors * kBlock);
    // CD-DA, its 2352 bytes of user data and the C2 error bits after them.
    const driver_return_code_t result =
        mmc_read_cd(disc_.get(), withErrors_.data(), lsn, 1, false, false, 0, true, false, 1, 0,
                    static_cast<uint16_t>(kBlock), static_cast<uint32_t>(sectors));
    if (result != DRIVER_OP_SUCCESS) {
      qCDebug(sonavelDisc, "cannot read %zu sectors with their C2 bits at frame %d: %s", sectors,
              int{lsn}, cdio_driver_errmsg(result));
      checkPresence();
      return false;
    }
    for (std::size_t i = 0; i < sectors; ++i) {
      const auto block = withErrors_.begin() + static_cast<std::ptrdiff_t>(i * kBlock);
      std::copy(block, block + kSectorBytes,
                out.begin() + static_cast<std::ptrdiff_t>((sector + i) * kSectorBytes));
      std::copy(block + kSectorBytes, block + kBlock,
                errors.begin() + static_cast<std::ptrdiff_t>((sector + i) * kErrorBytes));
    }
    sector += sectors;
    lsn += static_cast<int32_t>(sectors);
  }
  return true;
}

void LibcdioDiscSource::setReadSpeed(ReadSpeed speed) {
  if (!disc_ || image_ || speedRefused_ || speed_ == speed) {
    return;
  }
  speed_ = speed;
  const bool quiet = speed == ReadSpeed::kQuiet;
  // SET CD SPEED's 0xFFFF and CDROM_SELECT_SPEED's 0 are the drive's fastest.
  if (mmc_set_speed(disc_.get(), quiet ? kQuietKilobytesPerSecond : 0xFFFF, 0) ==
          DRIVER_OP_SUCCESS ||
      cdio_set_speed(disc_.get(), quiet ? kQuietSpeed : 0) == DRIVER_OP_SUCCESS) {
    qCDebug(sonavelDisc, "the drive reads %s", quiet ? "at 4x" : "at its fastest");
    return;
  }
  qCDebug(sonavelDisc, "the drive refuses a read speed; it turns at its own");
  speedRefused_ = true;
}
