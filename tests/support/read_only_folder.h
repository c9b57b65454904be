// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace support {

// Makes a store folder and its files read-only and, while it lives, takes
// from this thread the capability that lets root write them anyway
// (CAP_DAC_OVERRIDE), so that the folder cannot be written whoever runs the
// tests. Capabilities belong to a thread, and the store works on the caller's.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(QString folder);
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  ~ReadOnlyFolder();

  // Whether this process can in fact not write there; a test checks it first.
  bool holds() const;

 private:
  QString folder_;
  bool capabilitiesDropped_ = false;
};

}  // namespace support
