// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>

#include "catalogue/disc_catalogue.h"
#include "catalogue/editor_host.h"
#include "catalogue/info.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "platform/screen/layer_shell_work_area.h"
#include "platform/screen/qt_screen_metrics.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/window_slot.h"

// A failed save would show a box and wait for the user; here it is counted.
class CountingMessageBox : public MessageBox {
 public:
  void showOk(const QString&, const QString& text) override {
    std::printf("save failed: %s\n", qPrintable(text));
    ++shown;
  }
  int shown = 0;
};

// What the program's main window gives the editor, with the real device and
// catalogue; a rescan is only counted.
class BenchEditorHost : public EditorHost {
 public:
  BenchEditorHost(CdAudioDevice& device, DiscCatalogue& catalogue)
      : device_(device), catalogue_(catalogue) {}

  CdAudioDevice& device() override { return device_; }
  WalkFailureReport& walkFailures() override { return walks_; }
  DiscCatalogue& catalogue() override { return catalogue_; }
  const ScreenMetrics& screen() const override { return screen_; }
  MessageBox& messageBox() override { return messages; }
  QString programTitle() const override { return QStringLiteral("Sonavel"); }
  void rescanDisc() override { ++rescans; }
  void unloadEditor(const info& window) override {
    if (editor.get() == &window) {
      editor.unload();
    }
  }

  CountingMessageBox messages;
  int rescans = 0;
  WindowSlot<info> editor;

 private:
  CdAudioDevice& device_;
  DiscCatalogue& catalogue_;
  WalkFailureReport walks_;
  LayerShellWorkArea freeWorkArea_;
  QtScreenMetrics screen_{freeWorkArea_};
};
