// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer's entry: outside bytes as the lookup reads them. The helper reads
// what MusicBrainz and the Cover Art Archive answer; the player reads what
// the helper and the cache tell it.
//
// The first byte picks what the rest is (its value modulo 6):
//   0  a disc ID lookup's JSON, for a disc of (second byte modulo 100) tracks
//   1  a redirect's Location, from https://coverartarchive.org/release/x/front-250
//   2  a 503's Retry-After
//   3  a cover's bytes
//   4  the helper's answer (or a cache file), as the player reads it
//   5  the helper's answer kept in the cache, over what an input before it
//      kept, and read back from there
// Whatever is taken must keep the bounds its reader promises.

#include <QByteArrayView>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "musicbrainz_answers.h"
#include "online/lookup_answer.h"
#include "online/musicbrainz_toc.h"
#include "online/online_cache.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1,
                            static_cast<qsizetype>(size - 1));
  switch (data[0] % 6) {
    case 0: {
      if (rest.isEmpty()) {
        return 0;
      }
      const int32_t tracks = static_cast<uint8_t>(rest[0]) % 100;
      DiscAnswerProblem problem = DiscAnswerProblem::None;
      const std::optional<PickedRelease> picked = ReadDiscAnswer(
          rest.sliced(1), QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"), tracks, problem);
      require(picked.has_value() == (problem == DiscAnswerProblem::None));
      require(!picked || static_cast<int32_t>(picked->trackTitles.size()) == tracks);
      break;
    }
    case 1: {
      const QUrl from(QStringLiteral("https://coverartarchive.org/release/x/front-250"));
      const std::optional<QUrl> target = RedirectTarget(from, rest);
      require(!target || target->scheme() == QStringLiteral("https"));
      break;
    }
    case 2: {
      const std::optional<int32_t> seconds = RetryAfterSeconds(rest, 30);
      require(!seconds || (*seconds >= 0 && *seconds <= 30));
      break;
    }
    case 3:
      CoverImageTypeOf(rest);
      break;
    case 5: {
      const std::optional<LookupAnswer> answer = LookupAnswer::fromText(rest);
      if (!answer) {
        break;
      }
      // One folder for the run: each input finds what the last one kept.
      static const QTemporaryDir folder;
      const OnlineCache cache(folder.path());
      require(cache.keepAnswer(*answer));
      require(cache.answer(answer->discId) == answer);
      break;
    }
    default: {
      const std::optional<LookupAnswer> answer = LookupAnswer::fromText(rest);
      if (answer) {
        require(IsMusicBrainzDiscId(answer->discId));
        require(answer->trackTitles.size() <= LookupAnswer::kMaxTracks);
        require(answer->title.size() <= LookupAnswer::kMaxNameCharacters);
        require(answer->artist.size() <= LookupAnswer::kMaxNameCharacters);
        // What was read writes back as the same answer.
        require(LookupAnswer::fromText(answer->toText()) == answer);
      }
      break;
    }
  }
  return 0;
}
