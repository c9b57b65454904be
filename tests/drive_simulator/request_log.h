#pragma once

#include <cstdint>
#include <string>

// The simulated drive's log: one line per request, appended to the file the
// settings name, each line written whole with one write() so that the lines of
// several processes or threads never mix. A line reads
//   <ms since the simulator started> fd <N> <REQUEST> [<details>] -> <outcome>
// for example "12 fd 7 CDROM_SEND_PACKET READ_CD lsn 0 count 25 -> ok" or
// "40 fd 7 CDROM_SEND_PACKET READ_CD lsn 3 count 1 -> sense 03/11/00"; a
// request the simulator does not know has the outcome "UNKNOWN".
class RequestLog {
 public:
  RequestLog() = default;
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;
  ~RequestLog();

  // Writes to this file from now on (empty: nowhere).
  void useFile(const std::string& path);
  void write(int64_t ms, int fd, const std::string& request);

 private:
  std::string path_;
  int fd_ = -1;
};
