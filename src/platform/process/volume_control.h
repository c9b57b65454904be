// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Starts the system's volume control without waiting for it.
class VolumeControl {
 public:
  virtual ~VolumeControl() = default;
  // True when a volume control was started.
  virtual bool start() = 0;
};

// The first mixer program found and started, in the order given; no shell is
// involved. When none can be started, one line goes to stderr.
class SystemVolumeControl : public VolumeControl {
 public:
  struct Program {
    QString name;
    QStringList arguments;
  };

  // The mixers of the common Linux desktops.
  static std::vector<Program> desktopMixers();

  // Looks the programs up in `searchPaths`, or on PATH when it is empty.
  explicit SystemVolumeControl(std::vector<Program> programs = desktopMixers(),
                               QStringList searchPaths = {});

  bool start() override;

 private:
  std::vector<Program> programs_;
  QStringList searchPaths_;
};
