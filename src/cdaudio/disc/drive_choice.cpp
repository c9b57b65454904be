// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/drive_choice.h"

#include <cdio/cdio.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/log_categories.h"

namespace {

// libcdio's list of device names, freed at the end of its scope.
class DeviceList {
 public:
  DeviceList() : names_(cdio_get_devices(DRIVER_DEVICE)) {}
  // A copy would hold the same pointer, and both destructors would free the one list.
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList() {
    if (names_ != nullptr) {
      cdio_free_device_list(names_);
    }
  }
  std::vector<QByteArray> names() const {
    std::vector<QByteArray> drives;
    // The list ends at a null pointer; a null list, when libcdio finds no drive, gives an empty
    // vector.
    for (char** name = names_; name != nullptr && *name != nullptr; ++name) {
      // Copies the bytes, so the names outlive the list that the destructor frees.
      drives.emplace_back(*name);
    }
    return drives;
  }

 private:
  char** names_;
};

}  // namespace

QByteArray DriveChoice::fromSystem() {
  return among(DeviceList().names(), holdsAudioDisc);
}

QByteArray DriveChoice::among(const std::vector<QByteArray>& drives,
                              const std::function<bool(const QByteArray&)>& holdsAudio) {
  if (drives.empty()) {
    qCDebug(sonavelDisc, "libcdio lists no CD drive");
    return {};
  }
  // Stops at the first match, so later drives are not opened: with a data disc in the first of
  // three and audio in the second, the third is never asked.
  for (const QByteArray& drive : drives) {
    if (holdsAudio(drive)) {
      qCDebug(sonavelDisc, "playing the drive %s: the first of %zu drives with an audio disc",
              drive.constData(), drives.size());
      return drive;
    }
  }
  qCDebug(sonavelDisc, "playing the drive %s: the first of %zu drives, none with an audio disc",
          drives.front().constData(), drives.size());
  return drives.front();
}

bool DriveChoice::holdsAudioDisc(const QByteArray& path) {
  // O_NONBLOCK opens the drive even when it is empty; a plain open would fail without a disc.
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The disc's status is asked only of a drive that has one ready: the
  // kernel would wait for a disc still spinning up.
  bool audio = false;
  // A failed ioctl gives -1, which matches no status here and so counts as no audio disc.
  if (::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK) {
    const int disc = ::ioctl(fd, CDROM_DISC_STATUS, CDSL_CURRENT);
    audio = disc == CDS_AUDIO || disc == CDS_MIXED;
  }
  ::close(fd);
  return audio;
}
