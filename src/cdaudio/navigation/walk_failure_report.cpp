// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/navigation/walk_failure_report.h"

#include "common/log_categories.h"

void WalkFailureReport::walkGaveUp(int32_t target, int passes) {
  if (told_) {
    return;
  }
  told_ = true;
  qCWarning(sonavelDisc,
            "sonavel: the CD device did not reach track %d in %d steps; left where it is "
            "(said once until a walk succeeds again)",
            static_cast<int>(target), passes);
}
