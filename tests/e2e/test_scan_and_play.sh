#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started on a disc, the program shows its progress window in the lower-right
# corner while it measures the tracks, then track 1 is heard, with SQLite let
# go again.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

desktop_start || fail "no desktop"
disc=$(e2e_make_disc five 3000 3000 3000 3000 3000)
tones="${disc%.cue}.tones"
e2e_watch_windows
e2e_start_recording "$E2E_WORK/heard.wav"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
e2e_wait_scan_done 0 10 ||
  fail "no progress window came and went in the lower-right corner; windows seen: $(e2e_window_placements | sort -u | tr '\n' ';')"
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" '[0-9]+' 1000 10 ||
  fail "no track heard for a second after the scan: $(e2e_heard "$E2E_WORK/heard.wav" "$tones")"
e2e_stop_recording

heard=$(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones")
[ "$(echo "$heard" | awk 'NR == 1 {print $3}')" = "1" ] || fail "track 1 was not heard first: $heard"
kill -0 "$E2E_PID" || fail "the program ended"
# The registration and the scan's reads of the disc's names are over: SQLite
# has been let go and stays out of the program while it plays.
maps=$(cat "/proc/$E2E_PID/maps") || fail "cannot read the program's mappings"
! grep -q libsqlite3 <<<"$maps" || fail "SQLite is still loaded while the program plays"
echo "scan and play: passed"
