// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

// Reading what MusicBrainz and the Cover Art Archive answer: the disc ID
// lookup's JSON, a redirect's Location, a 503's Retry-After and a cover's
// bytes. Nothing here touches the network; every function takes outside
// bytes and gives a checked result or none.

// One medium of one release, as the choice between releases sees it.
struct ReleaseCandidate {
  QString releaseId;
  QString date;  // "YYYY", "YYYY-MM" or "YYYY-MM-DD"; empty when unknown
  int32_t mediumPosition = 1;
  int32_t trackCount = 0;
  // Whether the medium lists the disc's own ID among its discs.
  bool carriesDisc = false;
};

// The rule for a disc that several releases carry: only media with as many
// tracks as the disc count; of those a medium that lists the disc's ID before
// one that does not (the right disc of a set whose discs have as many
// tracks); then the earliest release date (a release without a date after
// every dated one); then the smallest release ID, then the lowest medium
// position. The candidate's index, or nullopt when none has the disc's track
// count.
std::optional<size_t> PickReleaseCandidate(const std::vector<ReleaseCandidate>& candidates,
                                           int32_t discTrackCount);

struct PickedRelease {
  QString releaseId;
  QString title;
  QString artist;
  std::vector<QString> trackTitles;  // in track order, one per disc track
};

enum class DiscAnswerProblem { None, NotJson, NoRelease, NoMatchingMedium };

// The names for the disc `discId` of `discTrackCount` tracks from a disc ID
// lookup's answer: either shape MusicBrainz gives (a disc with its
// "releases", or a table-of-contents match's "releases" list), with media,
// tracks and artist credits included. `problem` says why there are none.
std::optional<PickedRelease> ReadDiscAnswer(QByteArrayView json, const QString& discId,
                                            int32_t discTrackCount, DiscAnswerProblem& problem);

// Where a redirect from `from` leads: its Location resolved against `from`,
// http or https only, never from https down to http; nullopt otherwise.
std::optional<QUrl> RedirectTarget(const QUrl& from, QByteArrayView location);

// A 503's Retry-After in whole seconds (delta-seconds only), within
// [0, maxSeconds]; nullopt for anything else.
std::optional<int32_t> RetryAfterSeconds(QByteArrayView header, int32_t maxSeconds);

enum class CoverImageType { NotAnImage, Jpeg, Png };
// What the bytes are, by their signature and a plausible end: a JPEG starts
// with FF D8 FF and ends with FF D9, a PNG starts with its 8-byte signature
// and an IHDR chunk.
CoverImageType CoverImageTypeOf(QByteArrayView bytes);
