// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mpris_test {

// A session bus of the test's own: a dbus-daemon started here and ended by
// its process when the object goes, and the connections made to it.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool isUp() const { return !address_.isEmpty(); }
  // A new connection of its own to the bus.
  QDBusConnection connect();

 private:
  QProcess daemon_;
  QString address_;
  QStringList connectionNames_;
};

}  // namespace mpris_test
