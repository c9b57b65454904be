#include "catalogue/disc_names.h"

#include <utility>

#include "common/number_text.h"

DiscNames::DiscNames(const DiscCatalogue& catalogue, QString discId, DiscText onDisc)
    : catalogue_(catalogue), discId_(std::move(discId)), onDisc_(std::move(onDisc)) {}

QString DiscNames::title() const {
  return name(QStringLiteral("TITLE"), onDisc_.title, QStringLiteral("Cd Title"));
}

QString DiscNames::artist() const {
  return name(QStringLiteral("ARTIST"), onDisc_.performer, QStringLiteral("Artist"));
}

QString DiscNames::track(int32_t k) const {
  return track(NumberText(k));
}

QString DiscNames::track(const QString& number) const {
  bool isNumber = false;
  const int32_t k = number.trimmed().toInt(&isNumber);
  const QString onDisc = isNumber && NumberText(k) == number ? onDisc_.trackTitle(k) : QString();
  return name(number, onDisc, QStringLiteral("Track: ") + number);
}

QString DiscNames::titleWithoutDefault() const {
  return name(QStringLiteral("TITLE"), onDisc_.title, QString());
}

QString DiscNames::artistWithoutDefault() const {
  return name(QStringLiteral("ARTIST"), onDisc_.performer, QString());
}

QString DiscNames::name(const QString& key, const QString& onDisc,
                        const QString& defaultName) const {
  return catalogue_.ReadDiscName(discId_, key, onDisc, defaultName);
}
