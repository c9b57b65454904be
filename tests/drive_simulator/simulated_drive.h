// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "drive_simulator/drive_settings.h"
#include "drive_simulator/request_log.h"
#include "drive_simulator/simulated_disc.h"

// One Linux SCSI CD-ROM drive (the kernel's sr driver and an MMC drive behind
// it) as libcdio and libcdio-paranoia see it through open() and ioctl(), served
// at the path that the control file names (see drive_settings.h).
//
// The drive answers the cdrom ioctls (CDROMREADTOCHDR, CDROMREADTOCENTRY,
// CDROM_MEDIA_CHANGED, CDROM_TIMED_MEDIA_CHANGE, CDROM_DRIVE_STATUS,
// CDROM_DISC_STATUS, CDROM_GET_CAPABILITY, CDROMMULTISESSION,
// CDROM_SELECT_SPEED, CDROMREADAUDIO, CDROM_GET_MCN, CDROMSUBCHNL,
// CDROMVOLREAD; DVD_READ_STRUCT
// fails, as for a CD), the SCSI ones
// (SCSI_IOCTL_GET_IDLUN, SCSI_IOCTL_GET_BUS_NUMBER) and MMC commands sent with
// CDROM_SEND_PACKET or SG_IO (TEST UNIT READY, INQUIRY, READ TOC formats 0, 1
// and 5, READ CD with or without the C2 error field, SET CD SPEED, MODE SENSE(10) of the
// capabilities page), and fails as the kernel passes a drive's failures on: ENOMEDIUM or sense
// 02/3A without a disc, 02/04/01 while it spins up (the kernel's own TOC ioctls wait for that, 2 s
// a try, as sr does), 03/11/00 for a bad sector, 05/21/00 beyond the disc, 05/24/00 for a field it
// does not take, 06/28/00 after a change.
class SimulatedDrive {
 public:
  // What open() of a path comes to: not the drive (the caller opens it as
  // usual), or the drive, failing with an errno or to be opened.
  struct OpenDecision {
    bool drive = false;
    int error = 0;
    // What to open with O_PATH for the handle: the node, or /dev/null for a
    // node that is only faked.
    std::string handlePath;
  };

  // The drives of the control files that SONAVEL_DRIVE_SIMULATOR names, one
  // or more separated by ':' (a machine with two drives); none when it is
  // unset. One drive per control file for the process: the interposed calls
  // of every thread reach them.
  static std::vector<SimulatedDrive*> instances();

  OpenDecision opening(const char* path, int flags);
  // A drive path that does not exist (a test cannot make /dev/cdrom) is given
  // the status of a block node 11:0, as is a handle of it; nullopt for any
  // other path or handle.
  std::optional<struct stat> fakedStatus(const char* path);
  std::optional<struct stat> fakedStatus(int fd);
  // Takes a handle that open() gave for the drive's path.
  void opened(int fd, const char* path, int flags);
  bool owns(int fd);
  void closed(int fd);
  // The answer of ioctl(fd, request, arg) for a handle the drive owns, errno set.
  int ioctl(int fd, unsigned long request, void* arg);

 private:
  struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    std::optional<int32_t> information;
  };
  enum class State { kReady, kNoDisc, kTrayOpen, kBecomingReady };
  struct Command {
    std::span<const uint8_t> cdb;
    std::span<uint8_t> data;
    std::string name;
    std::string details;
    bool known = true;
  };

  explicit SimulatedDrive(std::string controlPath);

  // Reads the control file again if it was replaced; false when it cannot be read.
  bool refresh(std::unique_lock<std::mutex>& lock);
  void apply(DriveSettings settings);
  State state() const;
  int64_t nowMs() const;
  void pause(std::unique_lock<std::mutex>& lock, int ms);
  void log(int fd, const std::string& request);
  [[noreturn]] void failStrictly(const std::string& request);
  bool nodeFaked() const;
  struct stat fakedNode() const;

  int handleIoctl(std::unique_lock<std::mutex>& lock, unsigned long request, void* arg,
                  std::string& entry);
  // The kernel's TOC ioctls: a drive becoming ready is asked again every 2 s,
  // ten times; then, as for no disc, ENOMEDIUM.
  bool waitUntilReadable(std::unique_lock<std::mutex>& lock);
  std::optional<Sense> run(std::unique_lock<std::mutex>& lock, Command& command);
  std::optional<Sense> readCd(std::unique_lock<std::mutex>& lock, Command& command);
  // READ CD of the formatted Q sub-channel alone, 16 bytes a sector.
  std::optional<Sense> readQ(int32_t lsn, int32_t count, std::span<uint8_t> out);
  // Reads `count` blocks into `out`: each a sector, followed by the error
  // field READ CD asked for (0 none, 1 C2 bits, 2 with the block error byte).
  std::optional<Sense> readSectors(std::unique_lock<std::mutex>& lock, int32_t lsn, int32_t count,
                                   bool audioOnly, std::span<uint8_t> out, int errorField);
  // Spoils the sector's scratched and jittering frames and marks the flagged
  // ones in `c2` (empty when not asked).
  void damage(int32_t lsn, std::span<uint8_t> sector, std::span<uint8_t> c2);
  int sendPacket(std::unique_lock<std::mutex>& lock, void* arg, std::string& entry);
  int sgIo(std::unique_lock<std::mutex>& lock, void* arg, std::string& entry);

  std::mutex mutex_;      // guards everything below
  std::mutex driveLock_;  // the sr driver's lock, held across a whole ioctl
  const std::string controlPath_;
  struct stat controlSeen_ {};
  bool loaded_ = false;
  DriveSettings settings_;
  std::optional<SimulatedDisc> disc_;
  std::string discIdentity_;  // the sheet in the closed drive, empty for none
  int64_t discSinceMs_ = 0;
  int64_t lastChangeMs_ = 0;
  bool changed_ = false;  // since CDROM_MEDIA_CHANGED last asked
  bool attentionPending_ = false;
  std::map<int32_t, int> failuresLeft_;
  std::map<int32_t, int> jitterReadsLeft_;
  std::set<int> handles_;
  std::set<int> fakedHandles_;  // the handles of a faked node
  RequestLog log_;
  const int64_t startMs_;
};
