#!/usr/bin/env bash
# Started on a disc, the program shows its progress window in the lower-right
# corner while it measures the tracks, then track 1 is heard.
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no sound server: run through scripts/run-tests"

desktop_start || fail "no desktop"
disc=$(e2e_make_disc five 3000 3000 3000 3000 3000)
e2e_watch_windows
e2e_start_recording "$E2E_WORK/heard.wav"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
sleep 4
e2e_stop_recording

# The progress window: 2580 x 960 twips with its border, at 96 DPI 176 x 68.
read -r work_w work_h <<<"$(e2e_work_area)"
e2e_window_placements | grep -qx "$((work_w - 176)) $((work_h - 68)) 176 68" ||
  fail "no progress window in the lower-right corner; windows seen: $(e2e_window_placements | sort -u | tr '\n' ';')"

heard=$(e2e_tracks_heard "$E2E_WORK/heard.wav" "${disc%.cue}.tones")
[ "$(echo "$heard" | awk 'NR == 1 {print $3}')" = "1" ] || fail "track 1 was not heard first: $heard"
kill -0 "$E2E_PID" || fail "the program ended"
echo "scan and play: passed"
