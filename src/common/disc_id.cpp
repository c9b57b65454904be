// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/disc_id.h"

#include "common/number_text.h"

QString DiscId(int32_t discLengthMs) {
  return NumberText(discLengthMs);
}
