// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What the lookup helper tells the player about one disc, and what the cache
// keeps of it: the same few lines of UTF-8 text either way.
//
//   sonavel-lookup 1
//   found <disc id>          or   unknown <disc id>
//   checked <seconds since 1970>
//   title <text>
//   artist <text>
//   track <number> <text>    (one line per track that has a name)
//   end
//
// The helper writes it; the player reads it back with every size bounded and
// every line checked, since the cache folder and the helper's output are
// outside input to the player.
struct LookupAnswer {
  static constexpr qsizetype kMaxBytes = 128 * 1024;
  static constexpr qsizetype kMaxLineBytes = 2048;
  // Names are cut to this many characters before they are written; the
  // player's display rules shorten them further.
  static constexpr qsizetype kMaxNameCharacters = 160;
  static constexpr int32_t kMaxTracks = 99;

  enum class Outcome { Found, Unknown };

  Outcome outcome = Outcome::Unknown;
  QString discId;
  int64_t checkedAtSeconds = 0;
  QString title;
  QString artist;
  std::vector<QString> trackTitles;  // track k's name at k - 1; empty: none

  QByteArray toText() const;
  // nullopt for anything but a whole, well-formed answer within the bounds.
  static std::optional<LookupAnswer> fromText(QByteArrayView text);

  bool operator==(const LookupAnswer&) const = default;
};

// A name cut to kMaxNameCharacters, never between the two halves of a
// surrogate pair, with line breaks and other control characters (which would
// break the line format) turned into blanks.
QString LookupAnswerName(const QString& name);
