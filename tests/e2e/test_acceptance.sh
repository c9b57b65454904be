#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A whole run as a user has it, checked from outside: what is heard, where the
# windows are, whether the process and its icon are there, what the catalogue
# file holds.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

# Records until the last track heard matches $2 and has been heard for $3 ms,
# at most $4 seconds, into $E2E_WORK/$1.wav; prints the tracks heard, each run
# once.
listen_until() {
  local wav=$E2E_WORK/$1.wav
  e2e_start_recording "$wav"
  e2e_wait_hearing "$wav" "$tones" "$2" "$3" "$4" || true
  e2e_stop_recording
  e2e_heard "$wav" "$tones"
}

# Records $2 ms of sound into $E2E_WORK/$1.wav; prints the tracks heard, each
# run once.
listen_for() {
  local wav=$E2E_WORK/$1.wav
  e2e_start_recording "$wav"
  e2e_wait_recorded "$wav" "$2" 10 || fail "the recording $1 did not grow to $2 ms"
  e2e_stop_recording
  e2e_heard "$wav" "$tones"
}

save_screenshot() {
  if [ "${SONAVEL_UPDATE_SCREENSHOTS:-}" = "1" ]; then
    mkdir -p "$E2E_SOURCE_DIR/docs/screenshots"
    cp "$1" "$E2E_SOURCE_DIR/docs/screenshots/$2"
  fi
}

e2e_start_accessibility_bus
desktop_start || fail "no desktop"
# Track 4 is long enough to be stopped, played again and left with "next"
# however slowly the steps go; track 5 is short, so that its end comes soon.
disc=$(e2e_make_disc five 6000 6000 6000 20000 6000)
tones="${disc%.cue}.tones"
disc_id=" 44000"

# --- 1. insert a disc and start: icon, progress window, then track 1
e2e_watch_windows
e2e_start_recording "$E2E_WORK/start.wav"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "1: no icon in the tray"
e2e_wait_scan_done 0 10 || fail "1: no progress window in the lower-right corner"
e2e_wait_hearing "$E2E_WORK/start.wav" "$tones" '[0-9]+' 1000 10 || true
e2e_stop_recording
read -r work_w work_h <<<"$(e2e_work_area)"
heard=$(e2e_heard "$E2E_WORK/start.wav" "$tones")
[ "$heard" = "1 " ] || fail "1: heard '$heard' at the start, not track 1"

# --- 2. the menu: pick track 4
e2e_read_menu "$E2E_WORK/menu.txt" "$E2E_WORK/menu.png"
pick_track 4
heard=$(listen_until pick4 4 1000 10)
[ "$heard" = "4 " ] || fail "2: heard '$heard' after picking track 4"

# --- 3. the panel: time runs; stop, play, next
open_panel
e2e_save_rect "$E2E_WORK/panel.png" "$x $y $w $h"
panel_press stop
heard=$(listen_for stopped 1000)
[ -z "$heard" ] || fail "3: heard '$heard' after stop"
panel_press play
heard=$(listen_until played 4 700 10)
[ "$heard" = "4 " ] || fail "3: heard '$heard' after play, not track 4 again"
panel_press next
heard=$(listen_until next 5 700 10)
[ "$heard" = "5 " ] || fail "3: heard '$heard' after next, not track 5"

# --- 4. cd config: name the disc and two tracks
open_editor_from_panel
editor_type_into "Title:" "Kind of Blue"
editor_type_into "Artist:" "Miles Davis"
editor_select_first_track
editor_type_into "Track Name:" "So What"
editor_press "<< update"
editor_select_first_track
xdotool key Down Down
editor_type_into "Track Name:" "Blue in Green"
editor_press "<< update"
save_editor_picture "$E2E_WORK/editor.png"
editor_save
[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Kind of Blue" ] || fail "4: title not stored"
[ "$(e2e_catalogue_value "$disc_id" ARTIST)" = "Miles Davis" ] || fail "4: artist not stored"
[ "$(e2e_catalogue_value "$disc_id" " 1")" = "So What" ] || fail "4: track 1's name not stored"
[ "$(e2e_catalogue_value "$disc_id" " 3")" = "Blue in Green" ] || fail "4: track 3's name not stored"
close_panel
e2e_read_menu "$E2E_WORK/menu-named.txt" "$E2E_WORK/menu-named.png"
# The lines named read the new names, the others as they were.
for line in "menu item|Kind of Blue" "menu item|Miles Davis" "menu item| 1  -  So What  -  00:06" \
  "menu item| 3  -  Blue in Green  -  00:06"; do
  grep -qxF "$line" "$E2E_WORK/menu-named.txt" ||
    fail "4: the menu has no line \"$line\": $(tr '\n' ';' <"$E2E_WORK/menu-named.txt")"
done
diff <(sed -e 's/^menu item|Cd Title$/menu item|Kind of Blue/' \
  -e 's/^menu item|Artist$/menu item|Miles Davis/' \
  -e 's/^\(menu item| 1  -  \)Track:  1\(  -  \)/\1So What\2/' \
  -e 's/^\(menu item| 3  -  \)Track:  3\(  -  \)/\1Blue in Green\2/' "$E2E_WORK/menu.txt") \
  "$E2E_WORK/menu-named.txt" >&2 || fail "4: the menu's other lines changed too"

# --- 5. the last track ends: track 1 again
pick_track 5
heard=$(listen_until wrap 1 500 15)
[ "$heard" = "5 1 " ] || fail "5: heard '$heard' from track 5 on, not 5 then 1"

# --- 6. the disc taken out: the notice, then the end with status 0 (the
# notice's five seconds are the unit tests', on the countdown itself; the
# bounds here only catch a program that never gets there)
mv "$disc" "$disc.out"
e2e_wait_window 10 || fail "6: no notice after the disc was taken out"
[ $((win_x + win_w)) -eq "$work_w" ] && [ $((win_y + win_h)) -eq "$work_h" ] ||
  fail "6: the notice is not in the corner"
e2e_wait_steady "$E2E_WORK/notice.png" "$win_x $win_y $win_w $win_h" 3 ||
  fail "6: the notice's picture did not settle"
e2e_atspi_has notification "No Audio Cd In Drive" || fail "6: the notice does not read No Audio Cd In Drive"
kill -0 "$E2E_PID" || fail "6: the program ended as soon as its notice showed"
e2e_wait_ended "$E2E_PID" 30 || fail "6: the program did not end after its notice"
wait "$E2E_PID" || fail "6: the program ended with status $?"
e2e_wait_for '! e2e_tray_icon' 5 || fail "6: the icon stayed in the tray"

# --- 7. a start with no disc: the notice, then the end with status 0
e2e_start_program "$disc"
e2e_wait_window 10 || fail "7: no notice without a disc"
kill -0 "$E2E_PID" || fail "7: the program ended as soon as its notice showed"
e2e_wait_ended "$E2E_PID" 30 || fail "7: the program did not end after its notice"
wait "$E2E_PID" || fail "7: the program ended with status $?"
e2e_wait_for '! e2e_tray_icon' 5 || fail "7: the icon stayed in the tray"

# --- 8. SIGTERM while playing: the device stops and the process ends
mv "$disc.out" "$disc"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "8: no icon"
heard=$(listen_until before-term '[0-9]+' 500 10)
[ -n "$heard" ] || fail "8: nothing heard before SIGTERM"
kill -TERM "$E2E_PID"
e2e_wait_ended "$E2E_PID" 5 || fail "8: the program did not end on SIGTERM"
heard=$(listen_for after-term 1000)
[ -z "$heard" ] || fail "8: heard '$heard' after SIGTERM"

save_screenshot "$E2E_WORK/menu-named.png" menu.png
save_screenshot "$E2E_WORK/panel.png" panel.png
save_screenshot "$E2E_WORK/editor.png" editor.png
save_screenshot "$E2E_WORK/notice.png" notice.png
echo "acceptance: passed"
