// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/found_online.h"
#include "online/musicbrainz_toc.h"
#include "online/online_cache.h"

class BackgroundProcess;
struct LookupAnswer;

// The player's side of looking a disc up online. The cache is read as the
// disc is found, so a known disc is named at once and offline; the helper
// (sonavel-lookup) is started only once track 1 has been heard, so that the
// first sound never waits, and only when the cache has no answer that still
// stands. Its answer is checked like any outside input: the disc it names,
// the sizes, and every name through the display rules. A lookup that finds
// nothing says why in one stderr line and leaves the names as they were.
class OnlineDiscLookup {
 public:
  static constexpr qsizetype kMaxHelperOutputBytes = qsizetype{256} * 1024;
  static constexpr int kHelperTimeLimitMs = 90000;

  struct Settings {
    bool enabled = true;
    QString helperProgram;
    OnlineCache cache;
  };

  OnlineDiscLookup(Settings settings, BackgroundProcess& helper,
                   std::function<void(const QString&)> report, std::function<int64_t()> nowSeconds);

  // The helper built beside the running program, else the one installed
  // with it (<prefix>/libexec/sonavel/sonavel-lookup).
  static QString helperProgramFromInstallation();

  // The disc in the drive, by the program's disc id and its table of
  // contents; `trackCount` bounds the names taken. A disc already told is
  // left alone.
  void discFound(const QString& programDiscId, const MusicBrainzToc& toc);
  // Track 1 has been heard: the moment to ask, if there is anything to ask.
  void trackOneHeard();

  // The program's disc id the names belong to, and what was found; nullopt
  // while nothing is.
  const QString& programDiscId() const { return programDiscId_; }
  const std::optional<FoundOnline>& found() const { return found_; }
  // Counts each change of found(), so that a tick sees there is news.
  uint64_t generation() const { return generation_; }
  bool asked() const { return asked_; }

 private:
  void take(const LookupAnswer& answer);
  void helperEnded(const QString& discId, bool ok, int exitCode, const QByteArray& output,
                   const QByteArray& errors, const QString& failure);

  Settings settings_;
  BackgroundProcess& helper_;
  std::function<void(const QString&)> report_;
  std::function<int64_t()> nowSeconds_;
  QString programDiscId_;
  std::optional<MusicBrainzToc> toc_;
  QString discId_;
  bool answerStands_ = false;
  bool asked_ = false;
  std::optional<FoundOnline> found_;
  uint64_t generation_ = 0;
};
