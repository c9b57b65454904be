// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <optional>
#include <string>

// What the program and the sound server say to each other about the
// program's stream, beside the sound itself: its volume, the name the mixer
// shows for it, and the server's requests to pause and resume it (a phone call
// under a role-based policy). The GUI thread and the sink thread share it;
// every call holds one small lock briefly.
class OutputControls {
 public:
  enum class Request { None, Pause, Resume };

  // --- the GUI thread
  // The stream's volume, 0.0 to 1.0: what the server last said, or what the
  // program last asked for since; 1.0 before either.
  double volume() const;
  void wantVolume(double volume);
  // The name of what plays, in UTF-8.
  void wantName(std::string name);
  // The server's latest request since the last call; a pause followed by a
  // resume before the call is the resume.
  Request takeRequest();

  // --- the sink thread
  // What the program asked for since the last call.
  std::optional<double> takeWantedVolume();
  std::optional<std::string> takeWantedName();
  // The name to give a new stream.
  std::string name() const;
  void heardVolume(double volume);
  void requested(Request request);

 private:
  mutable std::mutex mutex_;
  double volume_ = 1.0;
  std::optional<double> wantedVolume_;
  std::string name_;
  bool nameWanted_ = false;
  Request request_ = Request::None;
};
