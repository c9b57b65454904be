// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/chunk_concealer.h"

#include <algorithm>

namespace {

// Repairs flagged frames in a chunk of CD sound by lining up the kept history, the chunk and the
// sound after it in one sample buffer, so that SampleConcealment sees both sides of a gap. Only
// the chunk's own part is written back to the pieces. conceal() and remember() both leave the
// latest sound in history_ as context for the next chunk, so chunks must come in playing order.
void decode(std::span<const std::byte> bytes, std::vector<int16_t>& into) {
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto low = std::to_integer<unsigned>(bytes[at]);
    const auto high = std::to_integer<unsigned>(bytes[at + 1]);
    into.push_back(static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8))));
  }
}

void encode(std::span<const int16_t> samples, std::span<std::byte> bytes) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<std::byte>(value & 0xFF);
    bytes[2 * i + 1] = static_cast<std::byte>(value >> 8);
  }
}

}  // namespace

std::vector<SampleConcealment::Run> ChunkConcealer::conceal(
    std::span<const std::span<std::byte>> pieces, std::span<uint8_t> bad,
    std::span<const std::byte> after, std::span<const uint8_t> afterBad) {
  std::vector<int16_t> samples = history_;
  const std::size_t historyFrames = history_.size() / 2;
  for (const std::span<std::byte> piece : pieces) {
    decode(piece, samples);
  }
  const std::size_t chunkFrames = samples.size() / 2 - historyFrames;
  // Decoded only after chunkFrames is measured, so this context is not counted as part of the
  // chunk.
  decode(after, samples);
  // History counts as good sound, since its frames were concealed or read cleanly before. `bad`
  // must hold at least chunkFrames flags.
  std::vector<uint8_t> flags(historyFrames, 0);
  flags.insert(flags.end(), bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(chunkFrames));
  flags.insert(flags.end(), afterBad.begin(), afterBad.end());
  flags.resize(samples.size() / 2, 0);

  std::vector<SampleConcealment::Run> runs;
  for (SampleConcealment::Run run : SampleConcealment::conceal(samples, flags)) {
    // With 2352 frames of history and a chunk of 588, a run at 2400 is reported at 48 and one at
    // 2940 is dropped.
    if (run.firstFrame < historyFrames + chunkFrames) {
      run.firstFrame -= historyFrames;
      runs.push_back(run);
    }
  }
  std::fill(bad.begin(), bad.end(), uint8_t{0});

  std::size_t sample = 2 * historyFrames;
  for (const std::span<std::byte> piece : pieces) {
    encode(std::span<const int16_t>(samples).subspan(sample, piece.size() / 2), piece);
    sample += piece.size() / 2;
  }
  // The context after the chunk is cut off before history is kept, as the next chunk may bring
  // that same sound again.
  samples.resize(2 * (historyFrames + chunkFrames));
  const std::size_t keep = std::min(samples.size(), 2 * kHistoryFrames);
  history_.assign(samples.end() - static_cast<std::ptrdiff_t>(keep), samples.end());
  return runs;
}

void ChunkConcealer::remember(std::span<const std::span<std::byte>> pieces) {
  // In place, without allocating once the history is full: the reader thread
  // calls this for every chunk it reads cleanly.
  std::size_t bytes = 0;
  for (const std::span<std::byte> piece : pieces) {
    bytes += piece.size();
  }
  const std::size_t keep = std::min(bytes / 2, 2 * kHistoryFrames);
  // A chunk of 588 frames gives 1176 new samples, leaving room for at most 3528 of the 4704 old
  // ones.
  const std::size_t old = std::min(history_.size(), 2 * kHistoryFrames - keep);
  history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(old));
  history_.resize(old + keep);
  // Bytes too old to keep: a chunk of 12000 bytes keeps 4704 samples, so the first 2592 bytes are
  // passed over, across pieces if need be. Pieces must hold whole samples.
  std::size_t skip = bytes - 2 * keep;
  auto out = history_.begin() + static_cast<std::ptrdiff_t>(old);
  for (const std::span<std::byte> piece : pieces) {
    const std::size_t from = std::min(skip, piece.size());
    skip -= from;
    for (std::size_t at = from; at + 1 < piece.size(); at += 2) {
      const auto low = std::to_integer<unsigned>(piece[at]);
      const auto high = std::to_integer<unsigned>(piece[at + 1]);
      *out++ = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
  }
}
