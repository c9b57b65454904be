#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tray icon as a user works it: a left click shows the panel in the
# lower-right corner with a running time; a right click pops up the track menu;
# the line of track 3 plays track 3; "Stop Playing" ends the program and takes
# the icon out of the tray.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

e2e_start_accessibility_bus
desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
tones="${disc%.cue}.tones"
# The disc scan shows its progress window, then plays track 1.
e2e_start_program_in_tray "$disc"

# --- left click: the panel
open_panel
read -r work_w work_h <<<"$(e2e_work_area)"
# The panel's 2850 x 1245 twips at the 96 DPI of this X server (15 twips a
# pixel), and its 2-pixel border.
panel_w=194 panel_h=87
[ "$w" -eq "$panel_w" ] && [ "$h" -eq "$panel_h" ] ||
  fail "panel is ${w}x${h}, not ${panel_w}x${panel_h}"
[ $((x + w)) -eq "$work_w" ] || fail "panel right edge $((x + w)), work area width $work_w"
[ $((y + h)) -eq "$work_h" ] || fail "panel bottom edge $((y + h)), work area height $work_h"
desktop_screenshot "$E2E_WORK/panel-screen.png"
save_region "$E2E_WORK/panel.png" 24 "$x $y $w $h"
# The time line moves on while track 1 plays, as the track line tells.
track_line=$(panel_track_line) || fail "the panel has no track line"
[[ $track_line == " 1 - "* ]] || fail "the panel's track line reads \"$track_line\" while track 1 plays"
time_1=$(panel_times) || fail "the panel has no time line"
e2e_wait_for '[ "$(panel_times)" != "$time_1" ]' 10 ||
  fail "the panel's time line stayed at $time_1"
[ "$(panel_times)" \> "$time_1" ] || fail "the panel's time line went from $time_1 back to $(panel_times)"
close_panel

# --- right click: the menu; its items are the title, the artist, a separator,
# tracks 1 to 3, a separator and "Stop Playing".
e2e_start_recording "$E2E_WORK/heard.wav"
open_menu "$E2E_WORK/menu-alone.png"
desktop_screenshot "$E2E_WORK/menu-screen.png"
save_region "$E2E_WORK/menu.png" 24 "$mx $my $mw $mh"
choose_in_menu Down Down Down Down Down Return
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
  fail "track 3 was not heard after choosing its line; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
e2e_stop_recording
kill -0 "$E2E_PID" || fail "the program ended on a track line"

open_panel
e2e_wait_for '[[ "$(panel_track_line)" == " 3 - "* ]]' 10 ||
  fail "the panel's track line did not change from track 1 to 3: $(panel_track_line)"

# --- "Stop Playing", the last item
close_panel
open_menu "$E2E_WORK/menu-again.png"
choose_in_menu Down Down Down Down Down Down Return
e2e_wait_ended "$E2E_PID" 5 || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"
e2e_wait_for '! e2e_tray_icon' 5 || fail "the icon is still in the tray"
echo "panel and menu: passed"
