// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// The simulated drive's log: one line per request, appended to the file the
// settings name, each line written whole with one write() so that the lines of
// several processes or threads never mix. A line is written when its request
// ends and reads
//   <ms since the simulator started> tid <thread> fd <N> <REQUEST> [<details>]
//   -> <outcome>
// for example "12 tid 4711 fd 7 CDROM_SEND_PACKET READ_CD lsn 0 count 25 -> ok"
// or "40 tid 4711 fd 7 CDROM_SEND_PACKET READ_CD lsn 3 count 1 -> sense
// 03/11/00"; a request the simulator does not know has the outcome "UNKNOWN".
// The thread is the kernel's id of the thread that made the request (a
// process's main thread has the process's id), so that a test can tell which
// thread waited on the drive.
class RequestLog {
 public:
  RequestLog() = default;
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;
  ~RequestLog();

  // Writes to this file from now on (empty: nowhere).
  void useFile(const std::string& path);
  void write(int64_t ms, pid_t thread, int fd, const std::string& request);

 private:
  std::string path_;
  int fd_ = -1;
};
