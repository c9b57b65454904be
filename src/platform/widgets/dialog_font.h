// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// "MS Sans Serif" 8.25 pt, the face every window's layout is sized for. Where it
// is missing, a metric-compatible or condensed face keeps the texts whole.
QFont DialogFont(bool bold = false);
