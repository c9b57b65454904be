// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/disc_catalogue.h"

namespace {

QString Application() {
  return QStringLiteral("TEMBRA");
}

}  // namespace

QString DiscCatalogue::ReadDiscValue(const QString& section, const QString& key,
                                     const QString& defaultValue) const {
  return store_.read(Application(), section, key).value_or(defaultValue);
}

QString DiscCatalogue::ReadDiscName(const QString& section, const QString& key,
                                    const QString& onDisc, const QString& defaultValue) const {
  return ReadDiscValue(section, key, onDisc.isEmpty() ? defaultValue : onDisc);
}

void DiscCatalogue::WriteDiscValue(const QString& section, const QString& key,
                                   const QString& value) {
  WriteDiscValues(section, {{key, value}});
}

namespace {

std::vector<SettingsValue> ValuesUnder(
    const QString& section, const std::vector<std::pair<QString, QString>>& keysAndValues) {
  if (section.isEmpty()) {
    throw SettingsWriteError("The disc id is empty, so the disc's names cannot be saved.");
  }
  std::vector<SettingsValue> values;
  values.reserve(keysAndValues.size());
  for (const auto& [key, value] : keysAndValues) {
    values.push_back({section, key, value});
  }
  return values;
}

}  // namespace

void DiscCatalogue::WriteDiscValues(const QString& section,
                                    const std::vector<std::pair<QString, QString>>& keysAndValues) {
  store_.writeAll(Application(), ValuesUnder(section, keysAndValues));
}

bool DiscCatalogue::WriteDiscValuesWithoutWaiting(
    const QString& section, const std::vector<std::pair<QString, QString>>& keysAndValues,
    WhenLocked whenLocked) {
  return store_.writeAllWithoutWaiting(Application(), ValuesUnder(section, keysAndValues),
                                       whenLocked);
}

void DiscCatalogue::setFoundOnline(const QString& section, FoundOnline found) {
  foundOnlineSection_ = section;
  foundOnline_ = std::move(found);
}

const FoundOnline* DiscCatalogue::foundOnline(const QString& section) const {
  return !section.isEmpty() && section == foundOnlineSection_ ? &foundOnline_ : nullptr;
}
