// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

// The drive played when none is named: of the drives libcdio lists, in its
// order, the first that holds an audio disc (a machine with a built-in drive
// and a USB one has the disc in either), else the first, as libcdio's default
// would be. One debug line names the drive chosen and why.
struct DriveChoice {
  // The system's drives, asked about the disc each holds; empty without one.
  static QByteArray fromSystem();
  // The choice among `drives`; empty when there are none.
  static QByteArray among(const std::vector<QByteArray>& drives,
                          const std::function<bool(const QByteArray&)>& holdsAudioDisc);
  // Whether the drive at `path` has a disc ready with an audio track, from the
  // drive's own status; never waits for a disc spinning up.
  static bool holdsAudioDisc(const QByteArray& path);
};
