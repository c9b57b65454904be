// SPDX-License-Identifier: GPL-3.0-or-later
// Names read while another program held the catalogue: the scan showed the
// defaults without waiting; the names the user saved take their place in the
// menu's lines as soon as the catalogue answers, without a new scan.

#include "app/tray.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"

void tray::FollowLockedCatalogue() {
  if (!namesWaitForTheCatalogue_ || Menu.count() < 4 || --ticksUntilCatalogueRead_ > 0) {
    return;
  }
  ticksUntilCatalogueRead_ = kLockedCatalogueTicks;
  const std::optional<DiscForNames> disc = readDiscForNames();
  if (!disc) {
    return;
  }
  DiscCatalogue& catalogue = services_.catalogue;
  const DiscNames names(catalogue, i_id.text(), disc->onDisc);
  // The title is read first: a catalogue still locked gives nothing more.
  names.title();
  if (catalogue.storeWasLocked()) {
    return;
  }
  namesWaitForTheCatalogue_ = false;
  writeNameLines(names, disc->trackCount);
}
