#!/usr/bin/env bash
# A whole run as a user has it, checked from outside: what is heard, where the
# windows are, whether the process and its icon are there, what the catalogue
# file holds.
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no sound server: run through scripts/run-tests"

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
save_menu_picture "$E2E_WORK/menu.png"
pick_track 4
heard=$(listen_until pick4 4 1000 10)
[ "$heard" = "4 " ] || fail "2: heard '$heard' after picking track 4"

# --- 3. the panel: time runs; stop, play, next
open_panel
e2e_save_rect "$E2E_WORK/panel.png" "$x $y $w $h"
panel_click Command3
heard=$(listen_for stopped 1000)
[ -z "$heard" ] || fail "3: heard '$heard' after stop"
panel_click Command3
heard=$(listen_until played 4 700 10)
[ "$heard" = "4 " ] || fail "3: heard '$heard' after play, not track 4 again"
panel_click Command2
heard=$(listen_until next 5 700 10)
[ "$heard" = "5 " ] || fail "3: heard '$heard' after next, not track 5"

# --- 4. cd config: name the disc and two tracks
open_editor_from_panel
editor_type_into i_title "Kind of Blue"
editor_type_into i_artist "Miles Davis"
editor_select_first_track
editor_type_into i_track "So What"
editor_click Command3
editor_select_first_track
xdotool key Down Down
editor_type_into i_track "Blue in Green"
editor_click Command3
save_editor_picture "$E2E_WORK/editor.png"
editor_save
[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Kind of Blue" ] || fail "4: title not stored"
[ "$(e2e_catalogue_value "$disc_id" ARTIST)" = "Miles Davis" ] || fail "4: artist not stored"
[ "$(e2e_catalogue_value "$disc_id" " 1")" = "So What" ] || fail "4: track 1's name not stored"
[ "$(e2e_catalogue_value "$disc_id" " 3")" = "Blue in Green" ] || fail "4: track 3's name not stored"
close_panel
save_menu_picture "$E2E_WORK/menu-named.png"
images_differ "$E2E_WORK/menu.png" "$E2E_WORK/menu-named.png" || fail "4: the menu shows no new names"

# --- 5. the last track ends: track 1 again
pick_track 5
heard=$(listen_until wrap 1 500 15)
[ "$heard" = "5 1 " ] || fail "5: heard '$heard' from track 5 on, not 5 then 1"

# --- 6. the disc taken out: the notice, and the end 5 s later
mv "$disc" "$disc.out"
taken_out=$(date +%s%N)
e2e_wait_window 5 || fail "6: no notice after the disc was taken out"
[ $((win_x + win_w)) -eq "$work_w" ] && [ $((win_y + win_h)) -eq "$work_h" ] ||
  fail "6: the notice is not in the corner"
e2e_wait_steady "$E2E_WORK/notice.png" "$win_x $win_y $win_w $win_h" 3 ||
  fail "6: the notice's picture did not settle"
wait "$E2E_PID" || fail "6: the program ended with status $?"
ended_ms=$((($(date +%s%N) - taken_out) / 1000000))
[ "$ended_ms" -ge 4500 ] && [ "$ended_ms" -le 7500 ] || fail "6: ended ${ended_ms} ms after the disc went"
e2e_wait_for '! e2e_tray_icon' 5 || fail "6: the icon stayed in the tray"

# --- 7. a start with no disc: the notice, and the end 5 s later
started=$(date +%s%N)
e2e_start_program "$disc"
e2e_wait_window 10 || fail "7: no notice without a disc"
wait "$E2E_PID" || fail "7: the program ended with status $?"
ended_ms=$((($(date +%s%N) - started) / 1000000))
[ "$ended_ms" -ge 4500 ] && [ "$ended_ms" -le 9000 ] || fail "7: ended ${ended_ms} ms after start"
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
