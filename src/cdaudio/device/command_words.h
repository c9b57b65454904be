// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1String>

// The words CdAudioDevice::setCommand takes, named once so that a misspelt
// word fails to build rather than at run time. A device reads them without
// regard to letter case. The program sends "Stop" and "Close" capitalised in
// the places where it always has, and the record of what was sent keeps the
// spelling, so those two spellings have names of their own.
namespace CommandWord {
inline constexpr QLatin1String kOpen{"open"};
inline constexpr QLatin1String kClose{"close"};
inline constexpr QLatin1String kPlay{"play"};
inline constexpr QLatin1String kStop{"stop"};
inline constexpr QLatin1String kNext{"next"};
inline constexpr QLatin1String kPrev{"prev"};
inline constexpr QLatin1String kStopCapitalised{"Stop"};
inline constexpr QLatin1String kCloseCapitalised{"Close"};
}  // namespace CommandWord
