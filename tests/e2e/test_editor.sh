#!/usr/bin/env bash
# Naming a disc as a user does: the panel's cd config opens the editor; a title,
# an artist and a name for track 2 are typed and saved; the catalogue holds
# them, the track menu shows them, and so does the menu after a new start.
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no sound server: run through scripts/run-tests"

desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
# 90000 ms of disc: its id is a blank and the digits.
disc_id=" 90000"
e2e_watch_windows
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
e2e_wait_scan_done 0 10 || fail "the disc scan did not finish"
save_menu_picture "$E2E_WORK/menu-unnamed.png"

# --- the editor, from the panel's cd config button
open_panel
open_editor_from_panel
# The caption as the program writes it, nothing appended.
title=$(xdotool getwindowname "$editor")
[ "$title" = "Sonavel CD Information Editor" ] || fail "the editor's caption reads \"$title\""
read -r ex _ ew _ <<<"$(desktop_window_geometry "$editor")"
read -r screen_w _ <<<"$(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')"
[ $((ex - (screen_w - ew - ex))) -le 1 ] && [ $((ex - (screen_w - ew - ex))) -ge -1 ] ||
  fail "the editor is not centred across: x $ex width $ew"

editor_type_into i_title "Blue Train"
editor_type_into i_artist "John Coltrane"
# Track 1's entry, then the next one down: track 2.
editor_select_first_track
xdotool key Down
editor_type_into i_track "Moment's Notice"
editor_click Command3
save_editor_picture "$E2E_WORK/editor.png"
desktop_screenshot "$E2E_WORK/editor-screen.png"
# The scan runs again and renames the menu.
editor_save

[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Blue Train" ] || fail "title not stored"
[ "$(e2e_catalogue_value "$disc_id" ARTIST)" = "John Coltrane" ] || fail "artist not stored"
[ "$(e2e_catalogue_value "$disc_id" " 2")" = "Moment's Notice" ] || fail "track 2's name not stored"
[ "$(e2e_catalogue_value "$disc_id" " 1")" = "Track:  1" ] || fail "track 1's default name not stored"

close_panel
save_menu_picture "$E2E_WORK/menu-named.png"
images_differ "$E2E_WORK/menu-unnamed.png" "$E2E_WORK/menu-named.png" ||
  fail "the menu did not change after saving the names"

# --- a new start shows the same names
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
e2e_wait_for '! e2e_tray_icon' 5 || fail "the icon stayed after SIGTERM"
scans=$(e2e_scans_done)
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon after the new start"
e2e_wait_scan_done "$scans" 10 || fail "the disc scan did not finish after the new start"
save_menu_picture "$E2E_WORK/menu-restarted.png"
images_differ "$E2E_WORK/menu-named.png" "$E2E_WORK/menu-restarted.png" &&
  fail "the menu after a new start differs from the one after saving"

echo "editor: passed"
