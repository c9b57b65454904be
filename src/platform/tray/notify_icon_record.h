// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <cstdint>

// The record that describes the tray icon to the notification area: the
// notify-icon record in its ANSI form with a 64-character tip, 88 bytes,
// little-endian 32-bit fields in this order.
struct NotifyIconRecord {
  static constexpr uint32_t kRecordSize = 88;
  static constexpr size_t kTipSize = 64;
  // uFlags: the callback message, icon and tip fields are valid.
  static constexpr uint32_t kMessageFlag = 1;
  static constexpr uint32_t kIconFlag = 2;
  static constexpr uint32_t kTipFlag = 4;

  uint32_t cbSize = kRecordSize;
  uint32_t hWnd = 0;
  uint32_t uID = 0;
  uint32_t uFlags = 0;
  uint32_t uCallbackMessage = 0;
  uint32_t hIcon = 0;
  std::array<char, kTipSize> szTip{};

  // Writes `text`, a zero character, and blanks up to the 64th character.
  void setTip(const QString& text);
  // The text the notification area shows: szTip up to its zero character.
  QString tipText() const;
  // The 88 bytes as handed to the notification area.
  std::array<uint8_t, kRecordSize> toBytes() const;
};
