// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The names a disc carries itself (CD-TEXT): its title, its performer and the
// title of each track. An empty string is a name the disc does not give.
struct DiscText {
  static constexpr qsizetype kMaxCharacters = 160;

  QString title;
  QString performer;
  std::vector<QString> trackTitles;  // track k's title at k - 1

  // Track k's title; empty for a track without one or out of range.
  QString trackTitle(int32_t k) const;

  // A name as the program shows it: control characters dropped, and no more
  // than kMaxCharacters characters, cut between two characters (never inside
  // a surrogate pair).
  static QString cleaned(const QString& text);

  bool operator==(const DiscText&) const = default;
};
