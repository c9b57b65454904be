// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/notify_icon_record.h"

#include <gtest/gtest.h>

TEST(NotifyIconRecordTest, IsEightyEightLittleEndianBytesWithTheTipLast) {
  NotifyIconRecord data;
  data.hWnd = 0x01020304;
  data.uID = 1;
  data.uFlags = 7;
  data.uCallbackMessage = 512;
  data.hIcon = 0xA0B0C0D0;
  data.setTip(QStringLiteral("Sonavel ..."));

  const auto bytes = data.toBytes();

  ASSERT_EQ(bytes.size(), 88u);
  const std::array<uint8_t, 24> fields{88, 0, 0, 0, 4, 3, 2, 1, 1,    0,    0,    0,
                                       7,  0, 0, 0, 0, 2, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0};
  EXPECT_TRUE(std::equal(fields.begin(), fields.end(), bytes.begin()));
  const std::string tip(bytes.begin() + 24, bytes.end());
  EXPECT_EQ(tip, std::string("Sonavel ...") + '\0' + std::string(52, ' '));
  EXPECT_EQ(data.tipText(), QStringLiteral("Sonavel ..."));
}

TEST(NotifyIconRecordTest, CutsATooLongTipToLeaveRoomForItsZero) {
  NotifyIconRecord data;
  data.setTip(QString(100, QLatin1Char('x')));
  EXPECT_EQ(data.tipText(), QString(63, QLatin1Char('x')));
  EXPECT_EQ(data.szTip[63], '\0');
}
