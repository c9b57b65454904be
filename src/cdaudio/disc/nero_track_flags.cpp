// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/nero_track_flags.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>

namespace {

// The chunks of a real image take a few kilobytes; more is no Nero image.
constexpr qint64 kMaxChunkBytes = 1 << 20;
constexpr int kCuePointBytes = 8;
constexpr int kLeadOutTrack = 0xAA;

uint64_t bigEndian(const QByteArray& bytes, qsizetype at, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = value << 8U | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

int fromBcd(uint8_t value) {
  return static_cast<int>((value >> 4U) * 10U + (value & 0x0FU));
}

// Where the chunks start: the trailer "NER5" and a 64-bit offset, or "NERO"
// and a 32-bit one; -1 for neither.
qint64 chunksStart(QFile& file) {
  const qint64 size = file.size();
  if (size >= 12 && file.seek(size - 12)) {
    const QByteArray trailer = file.read(12);
    if (trailer.size() == 12 && trailer.startsWith("NER5")) {
      return static_cast<qint64>(bigEndian(trailer, 4, 8));
    }
    if (trailer.size() == 12 && trailer.mid(4, 4) == "NERO") {
      return static_cast<qint64>(bigEndian(trailer, 8, 4));
    }
  }
  return -1;
}

}  // namespace

std::set<int> NeroTrackFlags::preEmphasised(const QString& path) {
  std::set<int> flagged;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return flagged;
  }
  const qint64 start = chunksStart(file);
  if (start < 0 || start >= file.size() || file.size() - start > kMaxChunkBytes ||
      !file.seek(start)) {
    return flagged;
  }
  const QByteArray chunks = file.readAll();
  for (qsizetype at = 0; at + 8 <= chunks.size();) {
    const QByteArray name = chunks.mid(at, 4);
    const auto length = static_cast<qsizetype>(bigEndian(chunks, at + 4, 4));
    if (name == "END!" || length < 0 || at + 8 + length > chunks.size()) {
      break;
    }
    if (name == "CUEX" || name == "CUES") {
      for (qsizetype point = at + 8; point + kCuePointBytes <= at + 8 + length;
           point += kCuePointBytes) {
        const auto controlAndAdr = static_cast<uint8_t>(chunks[point]);
        const auto track = static_cast<uint8_t>(chunks[point + 1]);
        const auto index = static_cast<uint8_t>(chunks[point + 2]);
        if (index == 1 && track != kLeadOutTrack && track != 0 && (controlAndAdr & 0x10U) != 0 &&
            (controlAndAdr & 0x40U) == 0) {
          flagged.insert(fromBcd(track));
        }
      }
    }
    at += 8 + length;
  }
  return flagged;
}
