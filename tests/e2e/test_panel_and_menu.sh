#!/usr/bin/env bash
# The tray icon as a user works it: a left click shows the panel in the
# lower-right corner with a running time; a right click pops up the track menu;
# the line of track 3 plays track 3; "Stop Playing" ends the program and takes
# the icon out of the tray.
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no sound server: run through scripts/run-tests"

# The panel: 2850 x 1245 twips and a 2-pixel border, at 96 DPI 194 x 87.
PANEL_W=194
PANEL_H=87
# Client-area offsets of its time line (0, 720 twips; 1275 x 195) and track
# line (0, 480 twips; 2835 x 195) in pixels, border included.
TIMES_CROP="85x13+2+50"
TRACK_CROP="189x13+2+34"

desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
# The disc scan shows its progress window, then plays track 1.
sleep 2

# --- left click: the panel
open_panel
read -r work_w work_h <<<"$(e2e_work_area)"
[ "$w" -eq "$PANEL_W" ] && [ "$h" -eq "$PANEL_H" ] ||
  fail "panel is ${w}x${h}, not ${PANEL_W}x${PANEL_H}"
[ $((x + w)) -eq "$work_w" ] || fail "panel right edge $((x + w)), work area width $work_w"
[ $((y + h)) -eq "$work_h" ] || fail "panel bottom edge $((y + h)), work area height $work_h"
sleep 1
desktop_screenshot "$E2E_WORK/panel-screen.png"
save_region "$E2E_WORK/panel.png" 24 "$x $y $w $h"
# The time line moves on while track 1 plays.
save_panel_part "$E2E_WORK/time-1.png" "$TIMES_CROP" "$x" "$y"
sleep 1.5
save_panel_part "$E2E_WORK/time-2.png" "$TIMES_CROP" "$x" "$y"
images_differ "$E2E_WORK/time-1.png" "$E2E_WORK/time-2.png" ||
  fail "the panel's time line did not move in 1.5 s"
save_panel_part "$E2E_WORK/track-line-1.png" "$TRACK_CROP" "$x" "$y"
close_panel "$x" "$y"

# --- right click: the menu; its items are the title, the artist, a separator,
# tracks 1 to 3, a separator and "Stop Playing".
e2e_start_recording "$E2E_WORK/heard.wav"
click_icon 3
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no menu after a right click"
read -r _ mx my mw mh <<<"$(e2e_visible_windows | head -n 1)"
# Off the menu, so that no item is under the pointer; the keyboard chooses.
xdotool mousemove 10 10
sleep 0.5
desktop_screenshot "$E2E_WORK/menu-screen.png"
save_region "$E2E_WORK/menu.png" 24 "$mx $my $mw $mh"
xdotool key Down Down Down Down Down Return
e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' 5 || fail "the menu stayed open"
sleep 2.5
e2e_stop_recording
kill -0 "$E2E_PID" || fail "the program ended on a track line"

open_panel
sleep 1
save_panel_part "$E2E_WORK/track-line-3.png" "$TRACK_CROP" "$x" "$y"
images_differ "$E2E_WORK/track-line-1.png" "$E2E_WORK/track-line-3.png" ||
  fail "the panel's track line did not change from track 1"
heard=$(e2e_tracks_heard "$E2E_WORK/heard.wav" "${disc%.cue}.tones")
[ "$(echo "$heard" | awk 'END {print $3}')" = "3" ] ||
  fail "track 3 was not heard after choosing its line; heard: $(echo "$heard" | tr '\n' ';')"


# --- "Stop Playing", the last item
close_panel "$x" "$y"
click_icon 3
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no menu after the second right click"
xdotool mousemove 10 10
sleep 0.3
xdotool key Down Down Down Down Down Down Return
ended=0
for _ in $(seq 1 50); do
  if ! kill -0 "$E2E_PID" 2>/dev/null; then
    ended=1
    break
  fi
  sleep 0.1
done
[ "$ended" -eq 1 ] || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"
e2e_wait_for '! e2e_tray_icon' 5 || fail "the icon is still in the tray"
echo "panel and menu: passed"
