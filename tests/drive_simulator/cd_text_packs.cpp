// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_simulator/cd_text_packs.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kPackBytes = 18;
constexpr std::size_t kTextBytes = 12;
constexpr uint8_t kTitlePack = 0x80;
constexpr uint8_t kPerformerPack = 0x81;
constexpr uint8_t kSizeInfoPack = 0x8F;
constexpr uint8_t kLanguageEnglish = 0x09;
constexpr uint8_t kCharsetIso8859_1 = 0x00;

class PackWriter {
 public:
  void pack(uint8_t type, uint8_t track, uint8_t characterPosition,
            const std::array<uint8_t, kTextBytes>& text) {
    std::array<uint8_t, kPackBytes> pack{};
    pack[0] = type;
    pack[1] = track;
    pack[2] = sequence_++;
    pack[3] = std::min<uint8_t>(characterPosition, 15);  // block 0, single-byte characters
    std::copy(text.begin(), text.end(), pack.begin() + 4);
    const uint16_t crc = cdTextCrc(pack.data());
    pack[16] = static_cast<uint8_t>(crc >> 8);
    pack[17] = static_cast<uint8_t>(crc & 0xFF);
    bytes_.insert(bytes_.end(), pack.begin(), pack.end());
    if (type != kSizeInfoPack) {
      ++counts_[type & 0x0F];
    }
  }

  // One kind of text: the texts end to end, each with its terminating zero,
  // cut into packs of 12 bytes; a pack names the track whose text begins in
  // it and how many of that text's characters came before.
  void texts(uint8_t type, int firstTrack, const std::vector<std::string>& texts) {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> trackOf;
    std::vector<uint8_t> positionOf;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto track = static_cast<uint8_t>(i == 0 ? 0 : firstTrack + static_cast<int>(i) - 1);
      for (std::size_t c = 0; c <= texts[i].size(); ++c) {
        stream.push_back(c < texts[i].size() ? static_cast<uint8_t>(texts[i][c]) : 0);
        trackOf.push_back(track);
        positionOf.push_back(static_cast<uint8_t>(std::min<std::size_t>(c, 15)));
      }
    }
    for (std::size_t start = 0; start < stream.size(); start += kTextBytes) {
      std::array<uint8_t, kTextBytes> text{};
      const std::size_t length = std::min(kTextBytes, stream.size() - start);
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(start), length, text.begin());
      pack(type, trackOf[start], positionOf[start], text);
    }
  }

  // The three size-information packs: character set, first and last track,
  // the number of packs of each kind, the last sequence number of each block
  // and each block's language.
  void sizeInfo(int firstTrack, int lastTrack) {
    counts_[kSizeInfoPack & 0x0F] += 3;
    std::array<uint8_t, 36> info{};
    info[0] = kCharsetIso8859_1;
    info[1] = static_cast<uint8_t>(firstTrack);
    info[2] = static_cast<uint8_t>(lastTrack);
    info[3] = 0;  // no copyright flags
    std::copy(counts_.begin(), counts_.end(), info.begin() + 4);
    info[20] = static_cast<uint8_t>(sequence_ + 2);  // the last pack of block 0
    info[28] = kLanguageEnglish;
    for (uint8_t part = 0; part < 3; ++part) {
      std::array<uint8_t, kTextBytes> text{};
      std::copy_n(info.begin() + part * kTextBytes, kTextBytes, text.begin());
      pack(kSizeInfoPack, part, 0, text);
    }
  }

  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  std::array<uint8_t, 16> counts_{};
  uint8_t sequence_ = 0;
};

bool anyText(const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); });
}

}  // namespace

uint16_t cdTextCrc(const uint8_t* pack) {
  uint16_t crc = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    crc = static_cast<uint16_t>(crc ^ (pack[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> cdTextPacks(int firstTrack, const std::vector<std::string>& titles,
                                 const std::vector<std::string>& performers) {
  if (!anyText(titles) && !anyText(performers)) {
    return {};
  }
  PackWriter writer;
  if (anyText(titles)) {
    writer.texts(kTitlePack, firstTrack, titles);
  }
  if (anyText(performers)) {
    writer.texts(kPerformerPack, firstTrack, performers);
  }
  const int lastTrack =
      firstTrack + static_cast<int>(std::max(titles.size(), performers.size())) - 2;
  writer.sizeInfo(firstTrack, lastTrack);
  return writer.take();
}
