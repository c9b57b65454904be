#!/usr/bin/env bash
# A whole run as a user has it, checked from outside: what is heard, where the
# windows are, whether the process and its icon are there, what the catalogue
# file holds.
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no sound server: run through scripts/run-tests"

# The panel's buttons, from their twip places (left + width / 2, 945 + 285 / 2)
# at 15 twips a pixel, with the 2-pixel border.
PANEL_STOP_X=88
PANEL_NEXT_X=55
PANEL_CD_CONFIG_X=164
PANEL_BUTTON_Y=74

# Records the sound for $2 seconds into $1 and prints the tracks heard, one per run.
listen() {
  e2e_start_recording "$E2E_WORK/$1.wav"
  sleep "$2"
  e2e_stop_recording
  e2e_tracks_heard "$E2E_WORK/$1.wav" "$tones" | awk '{print $3}' | uniq | tr '\n' ' '
}

# Picks the track menu's line of track $1 with the keyboard.
pick_track() {
  click_icon 3
  e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no menu after a right click"
  xdotool mousemove 10 10
  sleep 0.3
  # Title, artist, then the track lines (separators are skipped).
  xdotool key --delay 30 $(for _ in $(seq 1 $(($1 + 2))); do echo Down; done) Return
  e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' 5 || fail "the menu stayed open"
}

save_screenshot() {
  if [ "${SONAVEL_UPDATE_SCREENSHOTS:-}" = "1" ]; then
    mkdir -p "$E2E_SOURCE_DIR/docs/screenshots"
    cp "$1" "$E2E_SOURCE_DIR/docs/screenshots/$2"
  fi
}

desktop_start || fail "no desktop"
disc=$(e2e_make_disc five 6000 6000 6000 6000 6000)
tones="${disc%.cue}.tones"
disc_id=" 30000"

# --- 1. insert a disc and start: icon, progress window, then track 1
e2e_watch_windows
e2e_start_recording "$E2E_WORK/start.wav"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "1: no icon in the tray"
sleep 2.5
e2e_stop_recording
read -r work_w work_h <<<"$(e2e_work_area)"
e2e_window_placements | grep -qx "$((work_w - 176)) $((work_h - 68)) 176 68" ||
  fail "1: no progress window in the lower-right corner"
heard=$(e2e_tracks_heard "$E2E_WORK/start.wav" "$tones" | awk '{print $3}' | uniq | tr '\n' ' ')
[ "$heard" = "1 " ] || fail "1: heard '$heard' at the start, not track 1"

# --- 2. the menu: pick track 4
click_icon 3
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "2: no menu"
read -r _ mx my mw mh <<<"$(e2e_visible_windows | head -n 1)"
xdotool mousemove 10 10
sleep 0.4
import -window root -crop "${mw}x${mh}+${mx}+${my}" +repage "$E2E_WORK/menu.png"
xdotool key Escape
e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' 5 || fail "2: the menu stayed open"
pick_track 4
heard=$(listen pick4 1.5)
[ "$heard" = "4 " ] || fail "2: heard '$heard' after picking track 4"

# --- 3. the panel: time runs; stop, play, next
open_panel
sleep 0.7
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_WORK/panel.png"
xdotool mousemove $((x + PANEL_STOP_X)) $((y + PANEL_BUTTON_Y)) click 1
heard=$(listen stopped 1)
[ -z "$heard" ] || fail "3: heard '$heard' after stop"
xdotool click 1
heard=$(listen played 1)
[ "$heard" = "4 " ] || fail "3: heard '$heard' after play, not track 4 again"
xdotool mousemove $((x + PANEL_NEXT_X)) $((y + PANEL_BUTTON_Y)) click 1
heard=$(listen next 1)
[ "$heard" = "5 " ] || fail "3: heard '$heard' after next, not track 5"

# --- 4. cd config: name the disc and two tracks
xdotool mousemove $((x + PANEL_CD_CONFIG_X)) $((y + PANEL_BUTTON_Y)) click 1
e2e_wait_for '[ -n "$(e2e_editor_window)" ]' 10 || fail "4: no editor"
read -r ex ey ew eh <<<"$(desktop_window_geometry "$(e2e_editor_window)")"
type_into $((ex + 120)) $((ey + 46)) "Kind of Blue"
type_into $((ex + 120)) $((ey + 70)) "Miles Davis"
xdotool mousemove $((ex + 40)) $((ey + 116)) click 1
sleep 0.3
type_into $((ex + 220)) $((ey + 202)) "So What"
xdotool mousemove $((ex + 200)) $((ey + 226)) click 1
xdotool mousemove $((ex + 40)) $((ey + 116)) click 1
xdotool key Down Down
sleep 0.3
type_into $((ex + 220)) $((ey + 202)) "Blue in Green"
xdotool mousemove $((ex + 200)) $((ey + 226)) click 1
sleep 0.3
import -window root -crop "${ew}x${eh}+${ex}+${ey}" +repage "$E2E_WORK/editor.png"
xdotool mousemove $((ex + 170)) $((ey + 298)) click 1
e2e_wait_for '[ -z "$(e2e_editor_window)" ]' 5 || fail "4: the editor stayed open after saving"
[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Kind of Blue" ] || fail "4: title not stored"
[ "$(e2e_catalogue_value "$disc_id" ARTIST)" = "Miles Davis" ] || fail "4: artist not stored"
[ "$(e2e_catalogue_value "$disc_id" " 1")" = "So What" ] || fail "4: track 1's name not stored"
[ "$(e2e_catalogue_value "$disc_id" " 3")" = "Blue in Green" ] || fail "4: track 3's name not stored"
sleep 0.5
close_panel "$x" "$y"
save_menu_picture "$E2E_WORK/menu-named.png"
images_differ "$E2E_WORK/menu.png" "$E2E_WORK/menu-named.png" || fail "4: the menu shows no new names"

# --- 5. the last track ends: track 1 again
pick_track 5
heard=$(listen wrap 8)
[ "$heard" = "5 1 " ] || fail "5: heard '$heard' from track 5 on, not 5 then 1"

# --- 6. the disc taken out: the notice, and the end 5 s later
mv "$disc" "$disc.out"
taken_out=$(date +%s%N)
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 5 || fail "6: no notice after the disc was taken out"
read -r _ nx ny nw nh <<<"$(e2e_visible_windows | head -n 1)"
[ $((nx + nw)) -eq "$work_w" ] && [ $((ny + nh)) -eq "$work_h" ] || fail "6: the notice is not in the corner"
import -window root -crop "${nw}x${nh}+${nx}+${ny}" +repage "$E2E_WORK/notice.png"
wait "$E2E_PID" || fail "6: the program ended with status $?"
ended_ms=$((($(date +%s%N) - taken_out) / 1000000))
[ "$ended_ms" -ge 4500 ] && [ "$ended_ms" -le 7500 ] || fail "6: ended ${ended_ms} ms after the disc went"
e2e_wait_for '! e2e_tray_icon' 5 || fail "6: the icon stayed in the tray"

# --- 7. a start with no disc: the notice, and the end 5 s later
started=$(date +%s%N)
e2e_start_program "$disc"
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "7: no notice without a disc"
wait "$E2E_PID" || fail "7: the program ended with status $?"
ended_ms=$((($(date +%s%N) - started) / 1000000))
[ "$ended_ms" -ge 4500 ] && [ "$ended_ms" -le 9000 ] || fail "7: ended ${ended_ms} ms after start"
e2e_wait_for '! e2e_tray_icon' 5 || fail "7: the icon stayed in the tray"

# --- 8. SIGTERM while playing: the device stops and the process ends
mv "$disc.out" "$disc"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "8: no icon"
heard=$(listen before-term 2)
[ -n "$heard" ] || fail "8: nothing heard before SIGTERM"
kill -TERM "$E2E_PID"
e2e_wait_for "! kill -0 $E2E_PID" 5 || fail "8: the program did not end on SIGTERM"
heard=$(listen after-term 1)
[ -z "$heard" ] || fail "8: heard '$heard' after SIGTERM"

save_screenshot "$E2E_WORK/menu-named.png" menu.png
save_screenshot "$E2E_WORK/panel.png" panel.png
save_screenshot "$E2E_WORK/editor.png" editor.png
save_screenshot "$E2E_WORK/notice.png" notice.png
echo "acceptance: passed"
