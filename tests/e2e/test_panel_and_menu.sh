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

# Clicks button $1 on the middle of the program's tray icon.
click_icon() {
  local icon x y w h
  icon=$(e2e_tray_icon) || fail "no icon in the tray"
  read -r x y w h <<<"$(desktop_window_geometry "$icon")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$1"
}

# Saves the part of the screen at "x y width height" widened by $2 pixels on
# every side, kept on the screen.
save_region() {
  local file=$1 margin=$2 x y w h
  read -r x y w h <<<"$3"
  local left=$((x > margin ? x - margin : 0)) top=$((y > margin ? y - margin : 0))
  import -window root -crop "$((w + x - left + margin))x$((h + y - top + margin))+$left+$top" \
    +repage "$file"
}

# Saves the crop $2 (WxH+dx+dy within the panel) of the panel at $3 $4.
save_panel_part() {
  local geometry=${2%%+*} offset=${2#*+}
  local dx=${offset%%+*} dy=${offset#*+}
  import -window root -crop "$geometry+$(($3 + dx))+$(($4 + dy))" +repage "$1"
}

# Closes the panel at $1 $2 with a left click on its title line and waits until
# it is gone. This desktop reserves no room for the tray, so the panel covers
# the icon until it is closed.
close_panel() {
  xdotool mousemove $(($1 + 60)) $(($2 + 8)) click 1
  e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' 5 ||
    fail "a click on the panel's title did not close it"
}

# Opens the panel with a left click on the icon; sets x y w h to its place.
open_panel() {
  click_icon 1
  e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no panel after a left click"
  read -r _ x y w h <<<"$(e2e_visible_windows | head -n 1)"
}

# Whether two images differ in any pixel.
images_differ() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != "0" ]
}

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

if [ "${SONAVEL_UPDATE_SCREENSHOTS:-}" = "1" ]; then
  mkdir -p "$E2E_SOURCE_DIR/docs/screenshots"
  cp "$E2E_WORK/panel.png" "$E2E_SOURCE_DIR/docs/screenshots/panel.png"
  cp "$E2E_WORK/menu.png" "$E2E_SOURCE_DIR/docs/screenshots/menu.png"
fi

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
