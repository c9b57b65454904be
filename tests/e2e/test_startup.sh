#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up as a user sees it: with no disc, the icon and the notice in the
# lower-right corner, then the end with status 0 and the icon gone (the
# notice's five seconds are the unit tests', on the countdown itself); with a
# disc, the program keeps running.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

desktop_start || fail "no desktop"

# --- no disc
e2e_start_program /nonexistent/disc.cue
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
e2e_wait_window 10 || fail "no notice shown"
read -r work_w work_h <<<"$(e2e_work_area)"
[ $((win_x + win_w)) -eq "$work_w" ] || fail "notice right edge $((win_x + win_w)), work area width $work_w"
[ $((win_y + win_h)) -eq "$work_h" ] || fail "notice bottom edge $((win_y + win_h)), work area height $work_h"
e2e_wait_steady "$E2E_WORK/no-disc-notice.png" "$win_x $win_y $win_w $win_h" 5 ||
  fail "the notice's picture did not settle"
desktop_screenshot "$E2E_WORK/no-disc-screen.png"
# The program outlives the notice's first showing: it ends only after the
# notice has been seen and has settled.
kill -0 "$E2E_PID" || fail "the program ended as soon as its notice showed"

# Then it ends by itself; the bound only catches a program that never does.
e2e_wait_ended "$E2E_PID" 30 || fail "the program did not end after its notice"
wait "$E2E_PID" || fail "the program ended with status $?"
e2e_tray_icon && fail "the icon is still in the tray"

# --- a disc: it plays round once, longer than a start without one lasts, and
# the program is still there.
disc=$(e2e_make_disc three 2000 2000 2000)
tones="${disc%.cue}.tones"
e2e_start_recording "$E2E_WORK/heard.wav"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray with a disc"
e2e_wait_for "[[ \"\$(e2e_heard '$E2E_WORK/heard.wav' '$tones')\" == '1 2 3 1 '* ]]" 20 0.3 ||
  fail "the disc was not heard round once; heard: $(e2e_heard "$E2E_WORK/heard.wav" "$tones")"
e2e_stop_recording
kill -0 "$E2E_PID" || fail "the program did not keep running on a disc"
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
echo "desktop start-up: passed"
