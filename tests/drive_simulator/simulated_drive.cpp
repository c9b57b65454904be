// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_simulator/simulated_drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReadToc = 0x43;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kSetCdSpeed = 0xBB;
constexpr uint8_t kReadCd = 0xBE;
// The control bit of an audio track recorded with pre-emphasis.
constexpr uint8_t kPreEmphasisControl = 0x01;
constexpr uint8_t kFormattedQ = 0x02;  // READ CD's sub-channel selection

constexpr uint8_t kNotReady = 0x02;
constexpr uint8_t kMediumError = 0x03;
constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kUnitAttention = 0x06;

constexpr int kSectorBytes = SimulatedDisc::kSectorBytes;
constexpr std::size_t kC2Bytes = 294;  // one bit a byte of a sector
constexpr int kSectorFrames = kSectorBytes / 4;
constexpr int kJitterFrames = 48;
constexpr int kReadyRetryMs = 2000;
constexpr int kReadyRetries = 10;
// The sr driver's host, channel, target and lun, and its SCSI host number.
constexpr int kScsiIdLun = (1 << 24);
constexpr int kScsiBus = 1;
constexpr unsigned kScsiCdromMajor = 11;

int32_t bigEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (const uint8_t byte : bytes) {
    value = (value << 8) | byte;
  }
  return static_cast<int32_t>(value);
}

std::string hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string senseText(uint8_t key, uint8_t asc, uint8_t ascq) {
  char text[32];
  std::snprintf(text, sizeof text, "sense %02X/%02X/%02X", key, asc, ascq);
  return text;
}

std::string errnoName(int error) {
  switch (error) {
    case ENOMEDIUM:
      return "ENOMEDIUM";
    case EIO:
      return "EIO";
    case ENODEV:
      return "ENODEV";
    case ENXIO:
      return "ENXIO";
    case EACCES:
      return "EACCES";
    case EPERM:
      return "EPERM";
    case EINVAL:
      return "EINVAL";
    default:
      return "errno " + std::to_string(error);
  }
}

std::string openFlags(int flags) {
  std::string text = (flags & O_ACCMODE) == O_RDWR     ? "O_RDWR"
                     : (flags & O_ACCMODE) == O_WRONLY ? "O_WRONLY"
                                                       : "O_RDONLY";
  if ((flags & O_NONBLOCK) != 0) {
    text += "|O_NONBLOCK";
  }
  if ((flags & O_EXCL) != 0) {
    text += "|O_EXCL";
  }
  return text;
}

// Fixed-format sense data as a drive returns it, 18 bytes.
void putSense(uint8_t* out, std::size_t room, uint8_t key, uint8_t asc, uint8_t ascq,
              std::optional<int32_t> information) {
  uint8_t sense[18] = {};
  sense[0] = information ? 0xF0 : 0x70;
  sense[2] = key;
  if (information) {
    const auto bits = static_cast<uint32_t>(*information);
    for (int i = 0; i < 4; ++i) {
      sense[3 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    }
  }
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  std::memcpy(out, sense, std::min(room, sizeof sense));
}

// Copies what fits of a reply into the caller's buffer, at most `allocation`.
void reply(std::span<uint8_t> data, std::size_t allocation, const std::vector<uint8_t>& answer) {
  const std::size_t length = std::min({data.size(), allocation, answer.size()});
  std::copy_n(answer.begin(), length, data.begin());
}

}  // namespace

std::vector<SimulatedDrive*> SimulatedDrive::instances() {
  const char* controls = std::getenv("SONAVEL_DRIVE_SIMULATOR");
  std::vector<SimulatedDrive*> named;
  if (controls == nullptr) {
    return named;
  }
  // One drive per control file for the life of the process: a handle may be
  // in use on another thread while a test names another file.
  static std::mutex drivesMutex;
  static std::map<std::string, std::unique_ptr<SimulatedDrive>> drives;
  const std::lock_guard lock(drivesMutex);
  std::istringstream list(controls);
  for (std::string control; std::getline(list, control, ':');) {
    if (control.empty()) {
      continue;
    }
    auto& drive = drives[control];
    if (!drive) {
      drive.reset(new SimulatedDrive(control));
    }
    named.push_back(drive.get());
  }
  return named;
}

SimulatedDrive::SimulatedDrive(std::string controlPath)
    : controlPath_(std::move(controlPath)), startMs_(nowMs()) {}

int64_t SimulatedDrive::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SimulatedDrive::pause(std::unique_lock<std::mutex>& lock, int ms) {
  if (ms <= 0) {
    return;
  }
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  lock.lock();
}

void SimulatedDrive::log(int fd, const std::string& request) {
  log_.write(nowMs() - startMs_, ::gettid(), fd, request);
}

void SimulatedDrive::failStrictly(const std::string& request) {
  std::fprintf(stderr, "drive simulator: strict mode: a request it does not know: %s\n",
               request.c_str());
  std::abort();
}

bool SimulatedDrive::refresh(std::unique_lock<std::mutex>&) {
  struct stat now {};
  if (::stat(controlPath_.c_str(), &now) != 0) {
    std::fprintf(stderr, "drive simulator: no control file %s\n", controlPath_.c_str());
    return false;
  }
  if (loaded_ && now.st_ino == controlSeen_.st_ino && now.st_dev == controlSeen_.st_dev &&
      now.st_mtim.tv_sec == controlSeen_.st_mtim.tv_sec &&
      now.st_mtim.tv_nsec == controlSeen_.st_mtim.tv_nsec && now.st_size == controlSeen_.st_size) {
    return true;
  }
  std::ifstream file(controlPath_);
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  auto settings = DriveSettings::parse(text.str(), error);
  if (!settings) {
    std::fprintf(stderr, "drive simulator: %s: %s\n", controlPath_.c_str(), error.c_str());
    std::abort();  // a test that cannot say what it wants must not pass
  }
  controlSeen_ = now;
  apply(std::move(*settings));
  loaded_ = true;
  return true;
}

void SimulatedDrive::apply(DriveSettings settings) {
  const bool firstReading = !loaded_;
  log_.useFile(settings.log);
  const std::string identity = settings.trayOpen ? std::string() : settings.disc;
  if (identity != discIdentity_ || firstReading) {
    disc_.reset();
    if (!identity.empty()) {
      std::string error;
      disc_ = SimulatedDisc::load(identity, error);
      if (!disc_) {
        std::fprintf(stderr, "drive simulator: %s\n", error.c_str());
        std::abort();
      }
    }
    if (!firstReading) {
      changed_ = true;
      lastChangeMs_ = nowMs();
      attentionPending_ = true;
    }
    discSinceMs_ = nowMs();
    discIdentity_ = identity;
  }
  if (disc_) {
    disc_->setTocShowsPreEmphasis(settings.tocPreEmphasis);
  }
  std::map<int32_t, int> failuresLeft;
  for (const auto& [lsn, bad] : settings.badSectors) {
    const auto before = settings_.badSectors.find(lsn);
    const bool same =
        !firstReading && before != settings_.badSectors.end() && before->second == bad;
    failuresLeft[lsn] = same ? failuresLeft_[lsn] : bad.failures;
  }
  failuresLeft_ = std::move(failuresLeft);
  std::map<int32_t, int> jitterReadsLeft;
  for (const auto& [lsn, jitter] : settings.jitters) {
    const auto before = settings_.jitters.find(lsn);
    const bool same =
        !firstReading && before != settings_.jitters.end() && before->second == jitter;
    jitterReadsLeft[lsn] = same ? jitterReadsLeft_[lsn] : jitter.reads;
  }
  jitterReadsLeft_ = std::move(jitterReadsLeft);
  settings_ = std::move(settings);
}

SimulatedDrive::State SimulatedDrive::state() const {
  if (settings_.trayOpen) {
    return State::kTrayOpen;
  }
  if (!disc_) {
    return State::kNoDisc;
  }
  if (nowMs() - discSinceMs_ < settings_.spinUpMs) {
    return State::kBecomingReady;
  }
  return State::kReady;
}

SimulatedDrive::OpenDecision SimulatedDrive::opening(const char* path, int flags) {
  std::unique_lock lock(mutex_);
  if (!refresh(lock)) {
    return {};
  }
  bool drive = settings_.device == path;
  // Another spelling of the path (a link, "./") ends in the same name or is a
  // link; only then is it worth resolving.
  const std::string_view name(path);
  const std::string_view deviceName(settings_.device);
  const auto last = [](std::string_view text) { return text.substr(text.rfind('/') + 1); };
  struct stat link {};
  if (!drive &&
      (last(name) == last(deviceName) || (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)))) {
    char* resolved = ::realpath(path, nullptr);
    char* device = ::realpath(settings_.device.c_str(), nullptr);
    drive = resolved != nullptr && device != nullptr && std::strcmp(resolved, device) == 0;
    std::free(resolved);
    std::free(device);
  }
  if (!drive) {
    return {};
  }
  int error = 0;
  if (settings_.openErrno != 0) {
    error = settings_.openErrno;
  } else if (settings_.unplugged) {
    error = ENXIO;
  } else if ((flags & O_NONBLOCK) == 0 && state() != State::kReady) {
    error = ENOMEDIUM;  // sr opens without O_NONBLOCK only on a readable disc
  }
  if (error != 0) {
    log(-1, std::string("open ") + path + ' ' + openFlags(flags) + " -> " + errnoName(error));
  }
  return {true, error, nodeFaked() ? "/dev/null" : settings_.device};
}

bool SimulatedDrive::nodeFaked() const {
  struct stat status {};
  return ::lstat(settings_.device.c_str(), &status) != 0 && errno == ENOENT;
}

struct stat SimulatedDrive::fakedNode() const {
  struct stat status {};
  status.st_mode = S_IFBLK | 0660;
  status.st_rdev = makedev(kScsiCdromMajor, 0);
  status.st_nlink = 1;
  status.st_blksize = kSectorBytes;
  return status;
}

std::optional<struct stat> SimulatedDrive::fakedStatus(const char* path) {
  std::unique_lock lock(mutex_);
  if (!refresh(lock) || settings_.device != path || !nodeFaked()) {
    return std::nullopt;
  }
  return fakedNode();
}

std::optional<struct stat> SimulatedDrive::fakedStatus(int fd) {
  const std::lock_guard lock(mutex_);
  if (!fakedHandles_.contains(fd)) {
    return std::nullopt;
  }
  return fakedNode();
}

void SimulatedDrive::opened(int fd, const char* path, int flags) {
  const std::lock_guard lock(mutex_);
  handles_.insert(fd);
  if (nodeFaked()) {
    fakedHandles_.insert(fd);
  }
  log(fd, std::string("open ") + path + ' ' + openFlags(flags) + " -> ok");
}

bool SimulatedDrive::owns(int fd) {
  const std::lock_guard lock(mutex_);
  return handles_.contains(fd);
}

void SimulatedDrive::closed(int fd) {
  const std::lock_guard lock(mutex_);
  fakedHandles_.erase(fd);
  if (handles_.erase(fd) != 0) {
    log(fd, "close");
  }
}

int SimulatedDrive::ioctl(int fd, unsigned long request, void* arg) {
  std::unique_lock lock(mutex_);
  if (!refresh(lock)) {
    errno = EIO;
    return -1;
  }
  // The kernel's lock is taken before anything else of the request, and a
  // request waits for it however long the one in progress takes.
  std::unique_lock<std::mutex> driveLock(driveLock_, std::defer_lock);
  if (settings_.lock) {
    lock.unlock();
    driveLock.lock();
    lock.lock();
  }
  std::string entry;
  int result = 0;
  if (settings_.unplugged) {
    entry = "ioctl " + hex(request) + " -> ENODEV";
    errno = ENODEV;
    result = -1;
  } else {
    result = handleIoctl(lock, request, arg, entry);
  }
  const int error = errno;
  log(fd, entry);
  if (entry.ends_with("UNKNOWN") && settings_.strict) {
    failStrictly(entry);
  }
  errno = error;
  return result;
}

bool SimulatedDrive::waitUntilReadable(std::unique_lock<std::mutex>& lock) {
  for (int retry = 0; state() == State::kBecomingReady && retry < kReadyRetries; ++retry) {
    pause(lock, kReadyRetryMs);
    refresh(lock);
  }
  attentionPending_ = false;  // the kernel retries a unit attention itself
  return state() == State::kReady;
}

int SimulatedDrive::handleIoctl(std::unique_lock<std::mutex>& lock, unsigned long request,
                                void* arg, std::string& entry) {
  const auto fail = [&](int error) {
    entry += " -> " + errnoName(error);
    errno = error;
    return -1;
  };
  switch (request) {
    case CDROMREADTOCHDR: {
      entry = "CDROMREADTOCHDR";
      if (!waitUntilReadable(lock)) {
        return fail(ENOMEDIUM);
      }
      auto* header = static_cast<cdrom_tochdr*>(arg);
      header->cdth_trk0 = static_cast<uint8_t>(disc_->tracks().front().number);
      header->cdth_trk1 = static_cast<uint8_t>(disc_->tracks().back().number);
      entry +=
          " -> ok " + std::to_string(header->cdth_trk0) + ".." + std::to_string(header->cdth_trk1);
      return 0;
    }
    case CDROMREADTOCENTRY: {
      auto* toc = static_cast<cdrom_tocentry*>(arg);
      entry = "CDROMREADTOCENTRY track " + std::to_string(toc->cdte_track);
      if (toc->cdte_format != CDROM_LBA && toc->cdte_format != CDROM_MSF) {
        return fail(EINVAL);
      }
      if (!waitUntilReadable(lock)) {
        return fail(ENOMEDIUM);
      }
      const bool leadOut = toc->cdte_track == CDROM_LEADOUT;
      const SimulatedDisc::Track* track = leadOut ? nullptr : disc_->track(toc->cdte_track);
      if (!leadOut && track == nullptr) {
        return fail(EIO);  // the drive refuses the track number (05/24)
      }
      const int32_t lsn = leadOut ? disc_->leadOutLsn() : track->startLsn;
      const bool audio = leadOut ? disc_->tracks().back().audio : track->audio;
      const bool preEmphasis = !leadOut && audio && track->preEmphasis && settings_.tocPreEmphasis;
      toc->cdte_adr = 1;
      toc->cdte_ctrl = audio ? (preEmphasis ? kPreEmphasisControl : 0) : CDROM_DATA_TRACK;
      toc->cdte_datamode = 0;
      if (toc->cdte_format == CDROM_LBA) {
        toc->cdte_addr.lba = lsn;
      } else {
        uint8_t field[4];
        putAddress(field, lsn, true);
        toc->cdte_addr.msf.minute = field[1];
        toc->cdte_addr.msf.second = field[2];
        toc->cdte_addr.msf.frame = field[3];
      }
      entry += " -> ok lsn " + std::to_string(lsn) + (audio ? " audio" : " data");
      return 0;
    }
    case CDROM_MEDIA_CHANGED: {
      entry = "CDROM_MEDIA_CHANGED";
      const int answer = changed_ ? 1 : 0;
      changed_ = false;
      attentionPending_ = false;  // the kernel asked the drive, which reported it
      entry += " -> " + std::to_string(answer);
      return answer;
    }
    case CDROM_TIMED_MEDIA_CHANGE: {
      entry = "CDROM_TIMED_MEDIA_CHANGE";
      auto* info = static_cast<cdrom_timed_media_change_info*>(arg);
      changed_ = false;
      attentionPending_ = false;
      info->media_flags = lastChangeMs_ > info->last_media_change ? MEDIA_CHANGED_FLAG : 0;
      info->last_media_change = lastChangeMs_;
      entry += std::string(" -> ") + (info->media_flags != 0 ? "changed" : "unchanged");
      return 0;
    }
    case CDROM_DRIVE_STATUS: {
      entry = "CDROM_DRIVE_STATUS";
      attentionPending_ = false;  // its TEST UNIT READY is retried after one
      switch (state()) {
        case State::kReady:
          entry += " -> CDS_DISC_OK";
          return CDS_DISC_OK;
        case State::kNoDisc:
          entry += " -> CDS_NO_DISC";
          return CDS_NO_DISC;
        case State::kTrayOpen:
          entry += " -> CDS_TRAY_OPEN";
          return CDS_TRAY_OPEN;
        case State::kBecomingReady:
          entry += " -> CDS_DRIVE_NOT_READY";
          return CDS_DRIVE_NOT_READY;
      }
      return CDS_NO_INFO;
    }
    case CDROM_DISC_STATUS: {
      entry = "CDROM_DISC_STATUS";
      if (!waitUntilReadable(lock)) {
        entry += " -> CDS_NO_DISC";
        return CDS_NO_DISC;
      }
      const auto& tracks = disc_->tracks();
      const bool audio = std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return t.audio; });
      const bool data = std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return !t.audio; });
      const int status = audio && data ? CDS_MIXED : audio ? CDS_AUDIO : CDS_DATA_1;
      entry += status == CDS_MIXED   ? " -> CDS_MIXED"
               : status == CDS_AUDIO ? " -> CDS_AUDIO"
                                     : " -> CDS_DATA_1";
      return status;
    }
    case CDROM_GET_CAPABILITY:
      entry = "CDROM_GET_CAPABILITY -> ok";
      return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
             CDC_MCN | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS |
             CDC_GENERIC_PACKET;
    case CDROMMULTISESSION: {
      entry = "CDROMMULTISESSION";
      if (!waitUntilReadable(lock)) {
        return fail(ENOMEDIUM);
      }
      auto* session = static_cast<cdrom_multisession*>(arg);
      session->xa_flag = 0;
      if (session->addr_format == CDROM_MSF) {
        session->addr.msf = {0, 2, 0};
      } else {
        session->addr.lba = 0;
      }
      entry += " -> ok";
      return 0;
    }
    case CDROM_SELECT_SPEED:
      entry =
          "CDROM_SELECT_SPEED " + std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
      if (settings_.speedRefused) {
        return fail(EINVAL);
      }
      entry += " -> ok";
      return 0;
    case CDROM_GET_MCN: {
      entry = "CDROM_GET_MCN";
      if (!waitUntilReadable(lock)) {
        return fail(ENOMEDIUM);
      }
      auto* mcn = static_cast<cdrom_mcn*>(arg);
      std::memset(mcn->medium_catalog_number, 0, sizeof mcn->medium_catalog_number);
      entry += " -> ok none";
      return 0;
    }
    case CDROMSUBCHNL: {
      // No audio is played through the drive: it stands at the disc's start.
      entry = "CDROMSUBCHNL";
      if (!waitUntilReadable(lock)) {
        return fail(ENOMEDIUM);
      }
      auto* position = static_cast<cdrom_subchnl*>(arg);
      position->cdsc_audiostatus = CDROM_AUDIO_NO_STATUS;
      position->cdsc_adr = 1;
      position->cdsc_ctrl = disc_->tracks().front().audio ? 0 : CDROM_DATA_TRACK;
      position->cdsc_trk = static_cast<uint8_t>(disc_->tracks().front().number);
      position->cdsc_ind = 1;
      if (position->cdsc_format == CDROM_MSF) {
        position->cdsc_absaddr.msf = {0, 2, 0};
        position->cdsc_reladdr.msf = {0, 0, 0};
      } else {
        position->cdsc_absaddr.lba = 0;
        position->cdsc_reladdr.lba = 0;
      }
      entry += " -> ok no status";
      return 0;
    }
    case CDROMVOLREAD: {
      entry = "CDROMVOLREAD -> ok full";
      auto* volume = static_cast<cdrom_volctrl*>(arg);
      volume->channel0 = volume->channel1 = volume->channel2 = volume->channel3 = 0xFF;
      return 0;
    }
    case CDROMREADAUDIO: {
      auto* audio = static_cast<cdrom_read_audio*>(arg);
      const int32_t lsn = audio->addr_format == CDROM_MSF
                              ? (audio->addr.msf.minute * 60 + audio->addr.msf.second) * 75 +
                                    audio->addr.msf.frame - 150
                              : audio->addr.lba;
      entry =
          "CDROMREADAUDIO lsn " + std::to_string(lsn) + " count " + std::to_string(audio->nframes);
      if (audio->nframes < 1 || audio->nframes > 75 ||
          (audio->addr_format != CDROM_MSF && audio->addr_format != CDROM_LBA)) {
        return fail(EINVAL);
      }
      if (state() != State::kReady) {
        return fail(ENOMEDIUM);
      }
      const auto bytes = static_cast<std::size_t>(audio->nframes) * kSectorBytes;
      const auto sense = readSectors(lock, lsn, audio->nframes, false, {audio->buf, bytes}, 0);
      if (sense) {
        return fail(EIO);
      }
      entry += " -> ok";
      return 0;
    }
    case DVD_READ_STRUCT:
      // A CD in the drive: READ DVD STRUCTURE fails (05/30/02), and the kernel
      // says EIO.
      entry = "DVD_READ_STRUCT";
      return fail(EIO);
    case SCSI_IOCTL_GET_IDLUN: {
      entry = "SCSI_IOCTL_GET_IDLUN -> ok";
      auto* idLun = static_cast<int*>(arg);
      idLun[0] = kScsiIdLun;
      idLun[1] = 0;
      return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
      entry = "SCSI_IOCTL_GET_BUS_NUMBER -> ok";
      *static_cast<int*>(arg) = kScsiBus;
      return 0;
    case CDROM_SEND_PACKET:
      return sendPacket(lock, arg, entry);
    case SG_IO:
      return sgIo(lock, arg, entry);
    default:
      entry = "ioctl " + hex(request) + " -> UNKNOWN";
      errno = EINVAL;
      return -1;
  }
}

int SimulatedDrive::sendPacket(std::unique_lock<std::mutex>& lock, void* arg, std::string& entry) {
  auto* packet = static_cast<cdrom_generic_command*>(arg);
  Command command{{packet->cmd, CDROM_PACKET_SIZE}, {packet->buffer, packet->buflen}, {}, {}};
  const auto sense = run(lock, command);
  entry = "CDROM_SEND_PACKET " + command.name + command.details;
  if (!command.known) {
    entry += " -> UNKNOWN";
    errno = EINVAL;
    return -1;
  }
  if (!sense) {
    packet->stat = 0;
    entry += " -> ok";
    return 0;
  }
  if (packet->sense != nullptr) {
    putSense(reinterpret_cast<uint8_t*>(packet->sense), sizeof(request_sense), sense->key,
             sense->asc, sense->ascq, sense->information);
  }
  packet->stat = 2;  // CHECK CONDITION
  entry += " -> " + senseText(sense->key, sense->asc, sense->ascq);
  errno = EIO;
  return -1;
}

int SimulatedDrive::sgIo(std::unique_lock<std::mutex>& lock, void* arg, std::string& entry) {
  auto* io = static_cast<sg_io_hdr_t*>(arg);
  if (io->interface_id != 'S' || io->cmd_len == 0 || io->cmd_len > 16) {
    entry = "SG_IO -> EINVAL";
    errno = EINVAL;
    return -1;
  }
  Command command{
      {io->cmdp, io->cmd_len}, {static_cast<uint8_t*>(io->dxferp), io->dxfer_len}, {}, {}};
  const auto sense = run(lock, command);
  entry = "SG_IO " + command.name + command.details;
  if (!command.known) {
    entry += " -> UNKNOWN";
    errno = EINVAL;
    return -1;
  }
  io->resid = 0;
  io->duration = 0;
  io->host_status = 0;
  if (!sense) {
    io->status = 0;
    io->masked_status = 0;
    io->driver_status = 0;
    io->sb_len_wr = 0;
    io->info = SG_INFO_OK;
    entry += " -> ok";
    return 0;
  }
  io->status = 0x02;         // CHECK CONDITION
  io->masked_status = 0x01;  // its value shifted right by one
  io->driver_status = 0x08;  // DRIVER_SENSE
  io->info = SG_INFO_CHECK;
  io->sb_len_wr = static_cast<unsigned char>(std::min<unsigned>(io->mx_sb_len, 18));
  if (io->sbp != nullptr) {
    putSense(io->sbp, io->mx_sb_len, sense->key, sense->asc, sense->ascq, sense->information);
  }
  entry += " -> " + senseText(sense->key, sense->asc, sense->ascq);
  return 0;
}

std::optional<SimulatedDrive::Sense> SimulatedDrive::run(std::unique_lock<std::mutex>& lock,
                                                         Command& command) {
  const uint8_t opcode = command.cdb[0];
  const auto allocation16 = static_cast<std::size_t>(bigEndian(command.cdb.subspan(7, 2)));
  switch (opcode) {
    case kTestUnitReady:
      command.name = "TEST_UNIT_READY";
      break;
    case kInquiry:
      command.name = "INQUIRY";
      if ((command.cdb[1] & 0x01) != 0) {
        command.known = false;  // vital product data pages
        return std::nullopt;
      }
      {
        std::vector<uint8_t> answer(36, 0);
        answer[0] = 0x05;  // a CD/DVD device
        answer[1] = 0x80;  // removable
        answer[2] = 0x05;
        answer[3] = 0x02;
        answer[4] = 31;
        std::memcpy(answer.data() + 8, "SONAVEL SIMULATED DRIVE 1.0 ", 28);
        reply(command.data, command.cdb[4], answer);
      }
      return std::nullopt;  // answered with or without a disc, unit attention or not
    case kReadToc:
      command.name = "READ_TOC";
      command.details = " format " + std::to_string(command.cdb[2] & 0x0F) +
                        ((command.cdb[1] & 0x02) ? " msf" : "");
      if ((command.cdb[2] & 0x0F) > 2 && (command.cdb[2] & 0x0F) != 5) {
        command.known = false;
        return std::nullopt;
      }
      break;
    case kReadCd:
      command.name = "READ_CD";
      command.details = " lsn " + std::to_string(bigEndian(command.cdb.subspan(2, 4))) + " count " +
                        std::to_string(bigEndian(command.cdb.subspan(6, 3)));
      break;
    case kSetCdSpeed:
      command.name = "SET_CD_SPEED";
      command.details = " " + std::to_string(bigEndian(command.cdb.subspan(2, 2)));
      if (settings_.speedRefused) {
        return Sense{kIllegalRequest, 0x20, 0x00, {}};  // invalid command operation code
      }
      return std::nullopt;
    case kModeSense10:
      command.name = "MODE_SENSE_10";
      command.details = " page " + hex(command.cdb[2] & 0x3F);
      // The capabilities page, asked for alone or among all pages (0x3F).
      if ((command.cdb[2] & 0x3F) != 0x2A && (command.cdb[2] & 0x3F) != 0x3F) {
        command.known = false;
        return std::nullopt;
      }
      {
        // Header of 8 bytes, then the capabilities page: reads CD-R/RW, plays
        // audio, reads CD-DA (accurately, and with C2 pointers, as set),
        // ejects and locks a tray, 48x.
        std::vector<uint8_t> answer(8 + 28, 0);
        answer[1] = static_cast<uint8_t>(answer.size() - 2);
        uint8_t* page = answer.data() + 8;
        page[0] = 0x2A;
        page[1] = 26;
        page[2] = 0x03;
        page[4] = 0x01;
        page[5] = static_cast<uint8_t>(0x01 | (settings_.accurateStream ? 0x02 : 0) |
                                       (settings_.c2Pointers ? 0x10 : 0));
        page[6] = 0x29;
        page[8] = 0x20;  // 8467 kB/s
        page[9] = 0x13;
        reply(command.data, allocation16, answer);
      }
      return std::nullopt;
    default:
      command.name = "opcode " + hex(opcode);
      command.known = false;
      return std::nullopt;
  }
  if (settings_.attention && attentionPending_) {
    attentionPending_ = false;
    return Sense{kUnitAttention, 0x28, 0x00, {}};
  }
  switch (state()) {
    case State::kNoDisc:
      return Sense{kNotReady, 0x3A, 0x01, {}};
    case State::kTrayOpen:
      return Sense{kNotReady, 0x3A, 0x02, {}};
    case State::kBecomingReady:
      return Sense{kNotReady, 0x04, 0x01, {}};
    case State::kReady:
      break;
  }
  if (opcode == kReadToc) {
    const bool msf = (command.cdb[1] & 0x02) != 0;
    const int format = command.cdb[2] & 0x0F;
    std::vector<uint8_t> answer;
    if (format == 0) {
      auto tracks = disc_->tocFormat0(command.cdb[6], msf);
      if (!tracks) {
        return Sense{kIllegalRequest, 0x24, 0x00, {}};
      }
      answer = std::move(*tracks);
    } else {
      answer = format == 1   ? disc_->tocFormat1(msf)
               : format == 2 ? disc_->tocFormat2()
                             : disc_->tocFormat5();
    }
    reply(command.data, allocation16, answer);
    return std::nullopt;
  }
  if (opcode == kReadCd) {
    return readCd(lock, command);
  }
  return std::nullopt;
}

std::optional<SimulatedDrive::Sense> SimulatedDrive::readCd(std::unique_lock<std::mutex>& lock,
                                                            Command& command) {
  const int32_t lsn = bigEndian(command.cdb.subspan(2, 4));
  const int32_t count = bigEndian(command.cdb.subspan(6, 3));
  const int expectedType = (command.cdb[1] >> 2) & 0x07;
  const uint8_t mainChannel = command.cdb[9];
  const uint8_t subChannel = command.cdb[10];
  // Expected sector type: any (0) or CD-DA (1). A CD-DA sector's 2352 bytes
  // are its user data (0x10), whatever header bits come with it; a data
  // sector is read whole (sync, headers, user data, EDC/ECC: 0xF8) only. No
  // sub-channel. The error field: none, the C2 bits (1), or the C2 bits with
  // the block error byte and a pad byte (2), from a drive that gives them.
  const bool userData = (mainChannel & 0x10) != 0;
  if (subChannel != 0) {
    command.details += " sub-channel " + std::to_string(subChannel);
  }
  if (settings_.qSubchannel && mainChannel == 0 && subChannel == kFormattedQ) {
    return readQ(lsn, count, command.data);
  }
  const int errorField = (mainChannel >> 1) & 0x03;
  const std::size_t blockBytes = kSectorBytes + (errorField == 1   ? kC2Bytes
                                                 : errorField == 2 ? kC2Bytes + 2
                                                                   : 0);
  if (errorField != 0) {
    command.details += errorField == 1 ? " c2" : " c2+block";
  }
  if (expectedType > 1 || !userData || subChannel != 0 || errorField == 3 ||
      (errorField != 0 && !settings_.c2Pointers) ||
      command.data.size() < static_cast<std::size_t>(count) * blockBytes) {
    return Sense{kIllegalRequest, 0x24, 0x00, {}};
  }
  return readSectors(lock, lsn, count, expectedType == 1 || (mainChannel & 0xF8) != 0xF8,
                     command.data.first(static_cast<std::size_t>(count) * blockBytes), errorField);
}

std::optional<SimulatedDrive::Sense> SimulatedDrive::readQ(int32_t lsn, int32_t count,
                                                           std::span<uint8_t> out) {
  constexpr std::size_t kQBytes = 16;
  if (lsn < 0 || count < 0 || lsn + count > disc_->leadOutLsn() ||
      out.size() < static_cast<std::size_t>(count) * kQBytes) {
    return Sense{kIllegalRequest, 0x21, 0x00, {}};
  }
  for (int32_t i = 0; i < count; ++i) {
    const std::array<uint8_t, kQBytes> q = disc_->qSubchannel(lsn + i);
    std::copy(q.begin(), q.end(), out.subspan(static_cast<std::size_t>(i) * kQBytes).begin());
  }
  return std::nullopt;
}

std::optional<SimulatedDrive::Sense> SimulatedDrive::readSectors(std::unique_lock<std::mutex>& lock,
                                                                 int32_t lsn, int32_t count,
                                                                 bool audioOnly,
                                                                 std::span<uint8_t> out,
                                                                 int errorField) {
  if (lsn < 0 || count < 0 || lsn + count > disc_->leadOutLsn()) {
    return Sense{kIllegalRequest, 0x21, 0x00, {}};
  }
  const std::size_t blockBytes = out.size() / static_cast<std::size_t>(std::max(count, 1));
  int delayMs = settings_.readMs;
  std::optional<Sense> sense;
  for (int32_t i = 0; i < count && !sense; ++i) {
    const int32_t sector = lsn + i;
    if (audioOnly && !disc_->trackAt(sector)->audio) {
      sense = Sense{kIllegalRequest, 0x64, 0x00, sector};  // illegal mode for this track
      break;
    }
    const auto bad = failuresLeft_.find(sector);
    if (bad != failuresLeft_.end() && bad->second != 0) {
      if (bad->second > 0) {
        --bad->second;
      }
      delayMs += settings_.badSectors.at(sector).ms;
      sense = Sense{kMediumError, 0x11, 0x00, sector};
      break;
    }
    const std::span<uint8_t> block =
        out.subspan(static_cast<std::size_t>(i) * blockBytes, blockBytes);
    if (!disc_->readSector(sector, block.first(kSectorBytes))) {
      sense = Sense{kMediumError, 0x11, 0x00, sector};
      break;
    }
    std::span<uint8_t> c2 = block.subspan(kSectorBytes);
    std::fill(c2.begin(), c2.end(), uint8_t{0});
    damage(sector, block.first(kSectorBytes), errorField != 0 ? c2.first(kC2Bytes) : c2);
    if (errorField == 2) {
      // The block error byte: the OR of the sector's C2 bits.
      c2[kC2Bytes] = std::accumulate(
          c2.begin(), c2.begin() + kC2Bytes, uint8_t{0},
          [](uint8_t all, uint8_t bits) { return static_cast<uint8_t>(all | bits); });
    }
  }
  pause(lock, delayMs);
  return sense;
}

void SimulatedDrive::damage(int32_t lsn, std::span<uint8_t> sector, std::span<uint8_t> c2) {
  // Wrong frames are noise of full scale, so that they cannot pass for sound.
  const auto spoil = [&](int firstFrame, int frames, uint32_t seed, bool flagged) {
    for (int frame = firstFrame; frame < firstFrame + frames; ++frame) {
      for (int byte = 0; byte < 4; ++byte) {
        const auto at = static_cast<std::size_t>(frame * 4 + byte);
        uint32_t noise = seed * 2654435761U + static_cast<uint32_t>(at) * 40503U;
        noise ^= noise >> 13;
        noise *= 0x5bd1e995U;
        noise ^= noise >> 15;
        sector[at] = static_cast<uint8_t>(sector[at] ^ (noise | 0x40));
        if (flagged && !c2.empty()) {
          c2[at / 8] = static_cast<uint8_t>(c2[at / 8] | (0x80 >> (at % 8)));
        }
      }
    }
  };
  const auto scratch = settings_.scratches.find(lsn);
  if (scratch != settings_.scratches.end()) {
    spoil(scratch->second.firstFrame, scratch->second.frames, static_cast<uint32_t>(lsn),
          scratch->second.flagged);
  }
  const auto jitter = jitterReadsLeft_.find(lsn);
  if (jitter != jitterReadsLeft_.end() && jitter->second > 0) {
    const Jitter& how = settings_.jitters.at(lsn);
    const int read = how.reads - jitter->second;
    --jitter->second;
    // Each read spoils another stretch, with other noise.
    spoil((100 + 37 * read) % (kSectorFrames - kJitterFrames), kJitterFrames,
          static_cast<uint32_t>(lsn * 31 + read + 1), how.flagged);
  }
}
