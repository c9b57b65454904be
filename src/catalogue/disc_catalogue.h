// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "catalogue/settings_store.h"
#include "common/found_online.h"

// What the user has told the program about each disc: title, artist and track
// names, one section per disc id under the application "TEMBRA". Nothing of
// it is kept in memory; every call goes to the store. Beside it, in memory
// only, what was found online for the disc in the drive.
class DiscCatalogue {
 public:
  explicit DiscCatalogue(SettingsStore& store) : store_(store) {}

  // The stored value, or `defaultValue` when none is stored or the store
  // cannot be read.
  QString ReadDiscValue(const QString& section, const QString& key,
                        const QString& defaultValue) const;

  // What a disc's name shows as until the user saves one: the stored value, else
  // the name the disc carries (`onDisc`, empty when it gives none), else
  // `defaultValue`. Reads only; nothing is stored.
  QString ReadDiscName(const QString& section, const QString& key, const QString& onDisc,
                       const QString& defaultValue) const;

  // Throws SettingsWriteError when the value cannot be stored, including for an
  // empty section: no reader ever asks for one, so the value would be lost.
  void WriteDiscValue(const QString& section, const QString& key, const QString& value);
  // Stores every (key, value) of `keysAndValues` under `section`, all of them
  // or, when it throws SettingsWriteError, none.
  void WriteDiscValues(const QString& section,
                       const std::vector<std::pair<QString, QString>>& keysAndValues);
  // As WriteDiscValues, waiting only briefly for another program's lock (see
  // SettingsStore::writeAllWithoutWaiting): false when nothing was stored
  // for the caller to try again.
  bool WriteDiscValuesWithoutWaiting(const QString& section,
                                     const std::vector<std::pair<QString, QString>>& keysAndValues,
                                     WhenLocked whenLocked);

  // Whether the last read found the store locked by another program: what it
  // gave were the defaults.
  bool storeWasLocked() const { return store_.lastReadFoundItLocked(); }

  // Lets the store close what it holds open until the next call.
  void closeStore() { store_.close(); }

  // What was found online for the disc of `section`; it replaces what was
  // found for any disc before. Never written to the store.
  void setFoundOnline(const QString& section, FoundOnline found);
  // What was found for the disc of `section`; nullptr when nothing was.
  const FoundOnline* foundOnline(const QString& section) const;

 private:
  SettingsStore& store_;
  QString foundOnlineSection_;
  FoundOnline foundOnline_;
};
