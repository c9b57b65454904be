// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

#include "catalogue/disc_catalogue.h"
#include "common/disc_text.h"

// The one rule for what a disc's names read as, wherever they show (track
// menu, panel, editor, tool tip, MPRIS): what the user saved for the disc,
// else the name the disc carries itself (CD-TEXT), else the name found online
// (the catalogue's foundOnline), else the default ("Cd Title", "Artist",
// "Track: " and the number). Reads only; nothing is stored.
class DiscNames {
 public:
  DiscNames(const DiscCatalogue& catalogue, QString discId, DiscText onDisc);

  QString title() const;
  QString artist() const;
  // Track k's name; k as the menu numbers it.
  QString track(int32_t k) const;
  // The same for the track whose number reads `number`, as the program writes
  // numbers (NumberText); another text is no track of the disc's own.
  QString track(const QString& number) const;

  // Title and artist without the defaults, as the editor's boxes open: a
  // box the user has not filled stays empty.
  QString titleWithoutDefault() const;
  QString artistWithoutDefault() const;

 private:
  const DiscText& online() const;
  QString name(const QString& key, const QString& onDisc, const QString& online,
               const QString& defaultName) const;

  const DiscCatalogue& catalogue_;
  QString discId_;
  DiscText onDisc_;
};
