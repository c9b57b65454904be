// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/application_info.h"

class CdAudioDevice;
class DiscCatalogue;
class MessageBox;
class RegistryStore;
class NotifyIcon;
class ProcessExit;
class ScreenMetrics;
class VolumeControl;
struct ProgramState;

// The services and program-wide state that tray and the windows it loads work
// with. main owns every one of them; tests hand in stand-ins.
struct TrayServices {
  CdAudioDevice& device;
  NotifyIcon& notifyIcon;
  const ScreenMetrics& screen;
  ProcessExit& processExit;
  ProgramState& state;
  DiscCatalogue& catalogue;
  RegistryStore& registry;
  MessageBox& messageBox;
  VolumeControl& volumeControl;
  ApplicationInfo application;
};
