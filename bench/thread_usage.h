// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Header-only, shared by the benchmarks.
//
// What each thread of a running process used over a window, from the kernel's
// own counters per task (its name from /proc/PID/task/TID/comm):
//   - CPU time: the first field of /proc/PID/task/TID/schedstat, nanoseconds
//     on a CPU, exact, unlike the clock ticks of /proc/PID/stat;
//   - wake-ups: voluntary_ctxt_switches + nonvoluntary_ctxt_switches of
//     /proc/PID/task/TID/status, each a time the thread left the CPU and was
//     later put back on it (as schedstat's third field counts them too).
// The task list is read at every sample. A thread seen first after the start
// of the window is counted from zero (its own start); one that ends within it
// is counted up to the last sample that saw it.
class ThreadUsage {
 public:
  struct Counters {
    std::string name;
    uint64_t cpuNs = 0;
    uint64_t switches = 0;
  };

  struct Thread {
    pid_t tid = 0;
    std::string name;
    double cpuMs = 0;
    double switches = 0;
  };

  // Starts the window now.
  explicit ThreadUsage(pid_t pid) : pid_(pid), first_(read(pid)), last_(first_) {
    if (first_.empty()) {
      throw std::runtime_error("no threads of process " + std::to_string(pid));
    }
  }

  // Reads the counters again; the window's end is the last sample.
  void sample() {
    for (auto& [tid, counters] : read(pid_)) {
      last_[tid] = counters;
    }
  }

  // Each thread's use over the window, the busiest first.
  std::vector<Thread> threads() const {
    std::vector<Thread> out;
    for (const auto& [tid, end] : last_) {
      const auto start = first_.find(tid);
      const Counters zero;
      const Counters& from = start != first_.end() ? start->second : zero;
      out.push_back({tid, end.name, static_cast<double>(end.cpuNs - from.cpuNs) / 1e6,
                     static_cast<double>(end.switches - from.switches)});
    }
    std::sort(out.begin(), out.end(),
              [](const Thread& a, const Thread& b) { return a.cpuMs > b.cpuMs; });
    return out;
  }

  double cpuMs() const {
    double sum = 0;
    for (const Thread& thread : threads()) {
      sum += thread.cpuMs;
    }
    return sum;
  }

  double switches() const {
    double sum = 0;
    for (const Thread& thread : threads()) {
      sum += thread.switches;
    }
    return sum;
  }

  // Threads seen at any sample of the window.
  std::size_t threadCount() const { return last_.size(); }

  // The counters of every thread the process has now.
  static std::map<pid_t, Counters> read(pid_t pid) {
    namespace fs = std::filesystem;
    std::map<pid_t, Counters> out;
    std::error_code error;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, error)) {
      Counters counters;
      std::ifstream schedstat(task.path() / "schedstat");
      std::ifstream status(task.path() / "status");
      std::ifstream comm(task.path() / "comm");
      if (!(schedstat >> counters.cpuNs) || !status || !std::getline(comm, counters.name)) {
        continue;  // the thread ended meanwhile
      }
      bool switchesRead = false;
      for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
          uint64_t count = 0;
          fields >> count;
          counters.switches += count;
          switchesRead = true;
        }
      }
      if (switchesRead) {
        out[static_cast<pid_t>(std::stol(task.path().filename().string()))] = counters;
      }
    }
    return out;
  }

 private:
  pid_t pid_;
  std::map<pid_t, Counters> first_;
  std::map<pid_t, Counters> last_;
};

// A process's peak resident size so far (VmHWM) in KiB; 0 when it is gone.
inline long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return 0;
}

// CPU time the whole machine has spent busy (all CPUs, all processes) since it
// started, in ms, from /proc/stat's clock ticks: for telling how much else ran
// beside the processes a benchmark measures.
inline double machineBusyMs() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  uint64_t user = 0, niced = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  stat >> cpu >> user >> niced >> system >> idle >> iowait >> irq >> softirq >> steal;
  if (cpu != "cpu") {
    throw std::runtime_error("cannot read /proc/stat");
  }
  const uint64_t ticks = user + niced + system + irq + softirq + steal;
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}
