// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace mpris_test {

// The player's names on the bus, as a client addresses it.
inline const QString kService = QStringLiteral("org.mpris.MediaPlayer2.sonavel");
inline const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Keeps every PropertiesChanged signal the player's object sends.
class PropertiesChangedRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<QVariantMap> received;

 public slots:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);
};

// Keeps the position of every Seeked signal the player sends.
class SeekedRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<qlonglong> received;

 public slots:
  void seeked(qlonglong position) { received.push_back(position); }
};

}  // namespace mpris_test
