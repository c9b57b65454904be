// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/mpris_adaptors.h"

#include "mpris/mpris_player.h"

MprisRootAdaptor::MprisRootAdaptor(MprisPlayer& player)
    : QDBusAbstractAdaptor(&player), player_(player) {}

void MprisRootAdaptor::Quit() {
  player_.quit();
}

void MprisRootAdaptor::Raise() {
  player_.raise();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisPlayer& player)
    : QDBusAbstractAdaptor(&player), player_(player) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return player_.playbackStatus();
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return player_.metadata();
}

qlonglong MprisPlayerAdaptor::Position() const {
  return player_.positionMicroseconds();
}

double MprisPlayerAdaptor::Volume() const {
  return player_.volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
  player_.setVolume(volume);
}

bool MprisPlayerAdaptor::CanSeek() const {
  return player_.canControl();
}

bool MprisPlayerAdaptor::CanControl() const {
  return player_.canControl();
}

void MprisPlayerAdaptor::Play() {
  player_.play();
}

void MprisPlayerAdaptor::Pause() {
  player_.pause();
}

void MprisPlayerAdaptor::PlayPause() {
  player_.playPause();
}

void MprisPlayerAdaptor::Stop() {
  player_.stop();
}

void MprisPlayerAdaptor::Next() {
  player_.next();
}

void MprisPlayerAdaptor::Previous() {
  player_.previous();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset) {
  player_.seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  player_.setPosition(TrackId, Position);
}
