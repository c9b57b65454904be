// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris_bus_recorders.h"

#include <gtest/gtest.h>

namespace mpris_test {

void PropertiesChangedRecorder::propertiesChanged(const QString& interface,
                                                  const QVariantMap& changed,
                                                  const QStringList& invalidated) {
  EXPECT_EQ(interface, kPlayer);
  EXPECT_TRUE(invalidated.isEmpty());
  received.push_back(changed);
}

}  // namespace mpris_test
