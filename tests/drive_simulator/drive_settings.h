// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What the simulated drive is told to be, read from its control file.
//
// The environment variable SONAVEL_DRIVE_SIMULATOR names the control file. The
// simulator reads it at the first request and again whenever it was replaced:
// write a new file beside it and rename() it over the old one, so that no
// request ever sees half a file. One setting a line, "key value", '#' starts a
// comment line:
//
//   device PATH               the path served as the drive (required); make it a
//                             block node "b 11 N" (mknod), as libcdio-paranoia
//                             takes a drive by its major number
//   disc PATH                 the disc in the drive: a .cue sheet written by
//                             make-disc-image; without it the drive is empty
//   tray open|closed          an open tray holds no disc (default closed)
//   log PATH                  one line per request, appended
//   strict on|off             a request the simulator does not know ends the
//                             process (abort) after its log line (default off;
//                             off answers it as a drive that lacks it would)
//   spin-up-ms N              the drive is "becoming ready" (02/04/01) for N ms
//                             after a disc comes in: the first reading of the
//                             file, a tray closed, another disc
//   read-ms N                 each READ CD takes N ms
//   bad-sector LSN FAILS MS   READ CD of sector LSN fails (03/11/00) FAILS times
//                             and reads after, or fails for ever with "always";
//                             each failure takes MS ms; one line per sector
//   scratch LSN FIRST FRAMES flagged|unflagged
//                             sector LSN reads back with FRAMES stereo frames
//                             from frame FIRST wrong (noise), every time; with
//                             "flagged" the C2 error bits mark their bytes when
//                             READ CD asks for them; one line per sector
//   jitter LSN READS flagged|unflagged
//                             the first READS reads of sector LSN that do not
//                             fail come back each with other wrong frames (a
//                             drive that jitters on a scratch), then it reads
//   c2-pointers on|off        MODE SENSE's capabilities page says the drive
//                             gives C2 error pointers (default off); READ CD
//                             with the C2 field is refused (05/24/00) without
//   accurate-stream on|off    the page says CD-DA reads are accurate (default on)
//   speed refused|taken       SET CD SPEED and CDROM_SELECT_SPEED are refused
//                             (05/20/00, EINVAL) or taken (default)
//   lock on|off               one lock held across every ioctl of the drive, on
//                             every handle, as the kernel's sr driver holds one
//                             (default on)
//   unplugged on|off          the drive is gone: open gives ENXIO, ioctls on a
//                             handle still open ENODEV
//   open-error EACCES|EPERM   open() of the path fails so: no permission
//   toc-pre-emphasis on|off   the table of contents carries the disc's FLAGS PRE
//                             (default on; off: a disc that flags it in the Q
//                             sub-channel only)
//   q-subchannel on|off       READ CD gives the formatted Q sub-channel alone
//                             (16 bytes a sector, the track's control bits in
//                             it), as MMC drives do (default on); off, such a
//                             read is refused (05/24/00)
//   attention on|off          after a change, the next command other than
//                             INQUIRY gets 06/28 (unit attention) once (default
//                             off: the kernel's event polling usually takes it)
struct BadSector {
  int failures = 0;  // -1: for ever
  int ms = 0;
  bool operator==(const BadSector&) const = default;
};

// A stretch of a sector that reads back wrong.
struct Scratch {
  int firstFrame = 0;
  int frames = 0;
  bool flagged = true;
  bool operator==(const Scratch&) const = default;
};

struct Jitter {
  int reads = 0;
  bool flagged = false;
  bool operator==(const Jitter&) const = default;
};

struct DriveSettings {
  std::string device;
  std::string disc;
  std::string log;
  bool trayOpen = false;
  bool strict = false;
  bool lock = true;
  bool unplugged = false;
  bool attention = false;
  bool tocPreEmphasis = true;
  bool qSubchannel = true;
  bool c2Pointers = false;
  bool accurateStream = true;
  bool speedRefused = false;
  int spinUpMs = 0;
  int readMs = 0;
  int openErrno = 0;
  std::map<int32_t, BadSector> badSectors;
  std::map<int32_t, Scratch> scratches;
  std::map<int32_t, Jitter> jitters;

  // The settings of this control file's text; nullopt with `error` set when a
  // line is not understood.
  static std::optional<DriveSettings> parse(const std::string& text, std::string& error);
};
