// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CD-TEXT as a disc holds it in its lead-in: 18-byte packs of one language
// block (0, English, ISO-8859-1), each with its CRC, ending with the three
// size-information packs (0x8F) that readers check.
//
// `titles` and `performers` hold the disc's text at index 0 and track k's at
// index k - firstTrack + 1; a kind whose texts are all empty gets no packs.
std::vector<uint8_t> cdTextPacks(int firstTrack, const std::vector<std::string>& titles,
                                 const std::vector<std::string>& performers);

// The CRC of a pack: CRC-16/CCITT (x^16 + x^12 + x^5 + 1, start 0) of its first
// 16 bytes, inverted, big-endian.
uint16_t cdTextCrc(const uint8_t* pack);
