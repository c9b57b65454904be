#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Naming a disc as a user does: the panel's cd config opens the editor; a title,
# an artist and a name for track 2 are typed and saved; the catalogue holds
# them, the track menu shows them, and so does the menu after a new start.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

e2e_start_accessibility_bus
desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
# 90000 ms of disc: its id is a blank and the digits.
disc_id=" 90000"
e2e_start_program_in_tray "$disc"
e2e_read_menu "$E2E_WORK/menu-unnamed.txt" "$E2E_WORK/menu-unnamed.png"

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

editor_type_into "Title:" "Blue Train"
editor_type_into "Artist:" "John Coltrane"
# Track 1's entry, then the next one down: track 2.
editor_select_first_track
xdotool key Down
editor_type_into "Track Name:" "Moment's Notice"
editor_press "<< update"
save_editor_picture "$E2E_WORK/editor.png"
desktop_screenshot "$E2E_WORK/editor-screen.png"
# The scan runs again and renames the menu.
editor_save

[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Blue Train" ] || fail "title not stored"
[ "$(e2e_catalogue_value "$disc_id" ARTIST)" = "John Coltrane" ] || fail "artist not stored"
[ "$(e2e_catalogue_value "$disc_id" " 2")" = "Moment's Notice" ] || fail "track 2's name not stored"
[ "$(e2e_catalogue_value "$disc_id" " 1")" = "Track:  1" ] || fail "track 1's default name not stored"

close_panel
e2e_read_menu "$E2E_WORK/menu-named.txt" "$E2E_WORK/menu-named.png"
# The menu changed after saving the names: the lines named read them, the
# others as before.
diff <(sed -e 's/^menu item|Cd Title$/menu item|Blue Train/' \
  -e 's/^menu item|Artist$/menu item|John Coltrane/' \
  -e "s/^\(menu item| 2  -  \)Track:  2\(  -  \)/\1Moment's Notice\2/" \
  "$E2E_WORK/menu-unnamed.txt") "$E2E_WORK/menu-named.txt" >&2 ||
  fail "the menu does not read the names saved"
grep -qxF "menu item| 2  -  Moment's Notice  -  00:30" "$E2E_WORK/menu-named.txt" ||
  fail "the menu did not change after saving the names: $(tr '\n' ';' <"$E2E_WORK/menu-named.txt")"

# --- a new start shows the same names
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
e2e_wait_for '! e2e_tray_icon' 5 || fail "the icon stayed after SIGTERM"
scans=$(e2e_scans_done)
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon after the new start"
e2e_wait_scan_done "$scans" 10 || fail "the disc scan did not finish after the new start"
e2e_read_menu "$E2E_WORK/menu-restarted.txt" "$E2E_WORK/menu-restarted.png"
diff "$E2E_WORK/menu-named.txt" "$E2E_WORK/menu-restarted.txt" >&2 ||
  fail "the menu after a new start differs from the one after saving"

echo "editor: passed"
