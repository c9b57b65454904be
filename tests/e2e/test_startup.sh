#!/usr/bin/env bash
# Start-up as a user sees it: with no disc, the icon and the notice in the
# lower-right corner and the end about 5 s later with the icon gone; with a
# disc, the program keeps running.
source "$(dirname "$0")/lib.sh"

desktop_start || fail "no desktop"

# --- no disc
e2e_start_program /nonexistent/disc.cue
started=$(date +%s%N)
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no notice shown"
read -r _ x y w h <<<"$(e2e_visible_windows | head -n 1)"
read -r work_w work_h <<<"$(e2e_work_area)"
[ $((x + w)) -eq "$work_w" ] || fail "notice right edge $((x + w)), work area width $work_w"
[ $((y + h)) -eq "$work_h" ] || fail "notice bottom edge $((y + h)), work area height $work_h"
desktop_screenshot "$E2E_WORK/no-disc-notice.png"

wait "$E2E_PID" || fail "the program ended with status $?"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed_ms" -ge 4500 ] && [ "$elapsed_ms" -le 9000 ] ||
  fail "the program ended ${elapsed_ms} ms after start, not about 5 s"
e2e_tray_icon && fail "the icon is still in the tray"

# --- a disc
disc=$(e2e_make_disc three 2000 2000 2000)
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray with a disc"
sleep 3
kill -0 "$E2E_PID" || fail "the program did not keep running on a disc"
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
echo "desktop start-up: passed"
