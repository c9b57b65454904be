// SPDX-License-Identifier: GPL-3.0-or-later
// The C library's entry points that reach the simulated drive, for a program
// that loads this library with LD_PRELOAD or links it: open() of the drive's
// path, ioctl() and close() of its handles, and the stat() family for a drive
// path that does not exist. Everything else, and every call
// while the simulator itself is at work on this thread (it reads the disc
// image and writes its log with the same calls), goes to the C library.
//
// The handle open() gives for the drive is an O_PATH handle of the path: a real
// descriptor, whose fstat() is the block node's, that reads nothing by itself.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "drive_simulator/simulated_drive.h"

extern "C" {
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int directory, const char* path, int flags);
int __openat64_2(int directory, const char* path, int flags);
}

namespace {

using OpenAt = int (*)(int, const char*, int, ...);
using Ioctl = int (*)(int, unsigned long, ...);
using Close = int (*)(int);

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

OpenAt realOpenAt() {
  static const OpenAt function = next<OpenAt>("openat");
  return function;
}

// Set while the simulator runs on this thread, so that its own calls pass.
thread_local bool simulating = false;

class Simulating {
 public:
  Simulating() { simulating = true; }
  Simulating(const Simulating&) = delete;
  Simulating& operator=(const Simulating&) = delete;
  ~Simulating() { simulating = false; }
};

// The mode that open() takes after the flags, passed only when they create a
// file. The caller starts and ends the argument list.
mode_t modeArgument(int flags, std::va_list arguments) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? va_arg(arguments, mode_t) : 0;
}

// The simulated drives, none while the simulator itself is calling.
std::vector<SimulatedDrive*> drives() {
  return simulating ? std::vector<SimulatedDrive*>() : SimulatedDrive::instances();
}

// The drive that owns this handle, or nullptr.
SimulatedDrive* driveOwning(int fd) {
  for (SimulatedDrive* drive : drives()) {
    if (drive->owns(fd)) {
      return drive;
    }
  }
  return nullptr;
}

int openFile(int directory, const char* path, int flags, mode_t mode) {
  if (path == nullptr) {
    return realOpenAt()(directory, path, flags, mode);
  }
  try {
    SimulatedDrive* drive = nullptr;
    SimulatedDrive::OpenDecision decision;
    for (SimulatedDrive* candidate : drives()) {
      const Simulating guard;
      decision = candidate->opening(path, flags);
      if (decision.drive) {
        drive = candidate;
        break;
      }
    }
    if (drive == nullptr) {
      return realOpenAt()(directory, path, flags, mode);
    }
    const Simulating guard;
    if (decision.error != 0) {
      errno = decision.error;
      return -1;
    }
    const int fd =
        realOpenAt()(directory, decision.handlePath.c_str(), O_PATH | (flags & O_CLOEXEC));
    if (fd >= 0) {
      drive->opened(fd, path, flags);
    }
    return fd;
  } catch (const std::exception&) {
    errno = EIO;
    return -1;
  }
}

template <typename Status, typename Handle>
bool fake(Handle pathOrFd, Status* status) {
  static_assert(sizeof(Status) == sizeof(struct stat));
  if constexpr (std::is_pointer_v<Handle>) {
    if (pathOrFd == nullptr) {
      return false;
    }
  }
  for (SimulatedDrive* drive : drives()) {
    const Simulating guard;
    const auto faked = drive->fakedStatus(pathOrFd);
    if (faked) {
      std::memcpy(static_cast<void*>(status), &*faked, sizeof(struct stat));
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* status) noexcept {
  static const auto real = next<int (*)(const char*, struct stat*)>("stat");
  return fake(path, status) ? 0 : real(path, status);
}

int lstat(const char* path, struct stat* status) noexcept {
  static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
  return fake(path, status) ? 0 : real(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept {
  static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
  return fake(path, status) ? 0 : real(path, status);
}

int lstat64(const char* path, struct stat64* status) noexcept {
  static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
  return fake(path, status) ? 0 : real(path, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) noexcept {
  static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return fake(path, status) ? 0 : real(directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) noexcept {
  static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  return fake(path, status) ? 0 : real(directory, path, status, flags);
}

int fstat(int fd, struct stat* status) noexcept {
  static const auto real = next<int (*)(int, struct stat*)>("fstat");
  return fake(fd, status) ? 0 : real(fd, status);
}

int fstat64(int fd, struct stat64* status) noexcept {
  static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
  return fake(fd, status) ? 0 : real(fd, status);
}

int open(const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openFile(AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openFile(directory, path, flags, mode);
}

// The large-file names of the same calls: on this 64-bit system they take the
// same arguments, so they are the same functions.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));

int __open_2(const char* path, int flags) {
  return openFile(AT_FDCWD, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
  return openFile(AT_FDCWD, path, flags, 0);
}

int __openat_2(int directory, const char* path, int flags) {
  return openFile(directory, path, flags, 0);
}

int __openat64_2(int directory, const char* path, int flags) {
  return openFile(directory, path, flags, 0);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  static const Ioctl real = next<Ioctl>("ioctl");
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  SimulatedDrive* drive = driveOwning(fd);
  if (drive == nullptr) {
    return real(fd, request, argument);
  }
  try {
    const Simulating guard;
    return drive->ioctl(fd, request, argument);
  } catch (const std::exception&) {
    errno = EIO;
    return -1;
  }
}

int close(int fd) {
  static const Close real = next<Close>("close");
  for (SimulatedDrive* drive : drives()) {
    const Simulating guard;
    drive->closed(fd);
  }
  return real(fd);
}

}  // extern "C"
