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
  if (section.isEmpty()) {
    throw SettingsWriteError("The disc id is empty, so the disc's names cannot be saved.");
  }
  store_.write(Application(), section, key, value);
}
