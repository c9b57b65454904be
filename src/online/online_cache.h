// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

#include "online/lookup_answer.h"

// The cache of what was found online, one disc ID at a time, in
// $XDG_CACHE_HOME/sonavel/ (else ~/.cache/sonavel/): <disc id>.names holds the
// answer as the helper gave it, <disc id>.jpg or .png the front cover.
// Deleting the folder loses nothing the user typed. The helper writes it,
// the player only reads it.
class OnlineCache {
 public:
  // A disc nobody has entered is asked about again after this long.
  static constexpr int64_t kUnknownRetrySeconds = 24 * 60 * 60;
  static constexpr qsizetype kMaxCoverBytes = 4 * 1024 * 1024;

  explicit OnlineCache(QString folder) : folder_(std::move(folder)) {}
  // The folder the environment names.
  static OnlineCache fromEnvironment();

  const QString& folder() const { return folder_; }

  // The answer kept for the disc; nullopt when none is kept, or the file is
  // not a whole answer for that disc within the bounds.
  std::optional<LookupAnswer> answer(const QString& discId) const;
  // Whether an answer kept still stands at `nowSeconds`: names always, an
  // unknown disc for a day.
  static bool standsAt(const LookupAnswer& answer, int64_t nowSeconds);
  // The cover file kept for the disc; empty when there is none.
  QString coverFile(const QString& discId) const;

  // Each replaces what was kept whole or not at all; false when the folder
  // or the file cannot be written.
  bool keepAnswer(const LookupAnswer& answer) const;
  bool keepCover(const QString& discId, QByteArrayView bytes, const QString& suffix) const;

 private:
  QString path(const QString& discId, const QString& suffix) const;

  QString folder_;
};
