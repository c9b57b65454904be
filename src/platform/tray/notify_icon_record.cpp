// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/notify_icon_record.h"

#include <algorithm>
#include <cstring>

void NotifyIconRecord::setTip(const QString& text) {
  szTip.fill(' ');
  const QByteArray bytes = text.toLocal8Bit().left(static_cast<int>(kTipSize) - 1);
  std::copy(bytes.begin(), bytes.end(), szTip.begin());
  szTip[static_cast<size_t>(bytes.size())] = '\0';
}

QString NotifyIconRecord::tipText() const {
  const auto zero = std::find(szTip.begin(), szTip.end(), '\0');
  return QString::fromLocal8Bit(szTip.data(), static_cast<qsizetype>(zero - szTip.begin()));
}

std::array<uint8_t, NotifyIconRecord::kRecordSize> NotifyIconRecord::toBytes() const {
  std::array<uint8_t, kRecordSize> bytes{};
  size_t offset = 0;
  for (const uint32_t field : {cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon}) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes[offset++] = static_cast<uint8_t>(field >> shift);
    }
  }
  std::memcpy(bytes.data() + offset, szTip.data(), kTipSize);
  return bytes;
}
