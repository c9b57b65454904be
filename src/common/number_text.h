// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

// A whole number as the program writes it wherever a number becomes a name or
// a label: one blank then the digits for 0 and above (the sign position of a
// positive number), "-" then the digits below 0. No leading zeros, no grouping.
QString NumberText(int64_t n);
