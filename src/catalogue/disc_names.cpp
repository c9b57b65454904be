// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/disc_names.h"

#include <utility>

#include "common/number_text.h"

DiscNames::DiscNames(const DiscCatalogue& catalogue, QString discId, DiscText onDisc)
    : catalogue_(catalogue), discId_(std::move(discId)), onDisc_(std::move(onDisc)) {}

namespace {

const DiscText& noText() {
  static const DiscText none;
  return none;
}

}  // namespace

const DiscText& DiscNames::online() const {
  const FoundOnline* found = catalogue_.foundOnline(discId_);
  return found ? found->names : noText();
}

QString DiscNames::title() const {
  return name(QStringLiteral("TITLE"), onDisc_.title, online().title, QStringLiteral("Cd Title"));
}

QString DiscNames::artist() const {
  return name(QStringLiteral("ARTIST"), onDisc_.performer, online().performer,
              QStringLiteral("Artist"));
}

QString DiscNames::track(int32_t k) const {
  return track(NumberText(k));
}

QString DiscNames::track(const QString& number) const {
  bool isNumber = false;
  const int32_t k = number.trimmed().toInt(&isNumber);
  const bool ownTrack = isNumber && NumberText(k) == number;
  return name(number, ownTrack ? onDisc_.trackTitle(k) : QString(),
              ownTrack ? online().trackTitle(k) : QString(), QStringLiteral("Track: ") + number);
}

QString DiscNames::titleWithoutDefault() const {
  return name(QStringLiteral("TITLE"), onDisc_.title, online().title, QString());
}

QString DiscNames::artistWithoutDefault() const {
  return name(QStringLiteral("ARTIST"), onDisc_.performer, online().performer, QString());
}

QString DiscNames::name(const QString& key, const QString& onDisc, const QString& online,
                        const QString& defaultName) const {
  // The disc's own name before the one found online.
  return catalogue_.ReadDiscName(discId_, key, onDisc.isEmpty() ? online : onDisc, defaultName);
}
