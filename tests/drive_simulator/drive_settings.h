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
  int spinUpMs = 0;
  int readMs = 0;
  int openErrno = 0;
  std::map<int32_t, BadSector> badSectors;

  // The settings of this control file's text; nullopt with `error` set when a
  // line is not understood.
  static std::optional<DriveSettings> parse(const std::string& text, std::string& error);
};
