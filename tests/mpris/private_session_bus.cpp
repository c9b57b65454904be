// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_session_bus.h"

namespace mpris_test {

PrivateSessionBus::PrivateSessionBus() {
  daemon_.start(
      QStringLiteral("dbus-daemon"),
      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
  if (!daemon_.waitForStarted(10000)) {
    return;
  }
  // The address is the first line the daemon prints, once it listens.
  while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
  for (const QString& name : connectionNames_) {
    QDBusConnection::disconnectFromBus(name);
  }
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    daemon_.waitForFinished(10000);
  }
}

QDBusConnection PrivateSessionBus::connect() {
  // Unique in the process: a connection of an earlier bus may still be referenced.
  const QString name = QStringLiteral("private-session-bus-%1-%2")
                           .arg(daemon_.processId())
                           .arg(connectionNames_.size());
  connectionNames_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

}  // namespace mpris_test
