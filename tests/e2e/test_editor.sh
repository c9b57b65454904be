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
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray"
sleep 2
save_menu_picture "$E2E_WORK/menu-unnamed.png"

# --- the editor, from the panel's cd config button (2025, 945 twips; 825 x 285)
open_panel
xdotool mousemove $((x + 2 + 162)) $((y + 2 + 72)) click 1
e2e_wait_for '[ -n "$(e2e_editor_window)" ]' 10 || fail "no editor after cd config"
editor=$(e2e_editor_window)
# The caption as the program writes it, nothing appended.
title=$(xdotool getwindowname "$editor")
[ "$title" = "Sonavel CD Information Editor" ] || fail "the editor's caption reads \"$title\""
read -r ex ey ew eh <<<"$(desktop_window_geometry "$editor")"
read -r screen_w screen_h <<<"$(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')"
[ $((ex - (screen_w - ew - ex))) -le 1 ] && [ $((ex - (screen_w - ew - ex))) -ge -1 ] ||
  fail "the editor is not centred across: x $ex width $ew"

type_into $((ex + 120)) $((ey + 46)) "Blue Train"
type_into $((ex + 120)) $((ey + 70)) "John Coltrane"
# Track 1's entry, then the next one down: track 2.
xdotool mousemove $((ex + 40)) $((ey + 116)) click 1
sleep 0.3
xdotool key Down
sleep 0.3
type_into $((ex + 220)) $((ey + 202)) "Moment's Notice"
xdotool mousemove $((ex + 200)) $((ey + 226)) click 1
sleep 0.3
desktop_screenshot "$E2E_WORK/editor-screen.png"
import -window root -crop "${ew}x${eh}+${ex}+${ey}" +repage "$E2E_WORK/editor.png"
xdotool mousemove $((ex + 170)) $((ey + 298)) click 1
e2e_wait_for '[ -z "$(e2e_editor_window)" ]' 5 || fail "the editor stayed open after saving"

[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Blue Train" ] || fail "title not stored"
[ "$(e2e_catalogue_value "$disc_id" ARTIST)" = "John Coltrane" ] || fail "artist not stored"
[ "$(e2e_catalogue_value "$disc_id" " 2")" = "Moment's Notice" ] || fail "track 2's name not stored"
[ "$(e2e_catalogue_value "$disc_id" " 1")" = "Track:  1" ] || fail "track 1's default name not stored"

# The scan runs again and renames the menu.
sleep 1
close_panel "$x" "$y"
save_menu_picture "$E2E_WORK/menu-named.png"
images_differ "$E2E_WORK/menu-unnamed.png" "$E2E_WORK/menu-named.png" ||
  fail "the menu did not change after saving the names"

# --- a new start shows the same names
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
e2e_wait_for '! e2e_tray_icon' 5 || fail "the icon stayed after SIGTERM"
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon after the new start"
sleep 2
save_menu_picture "$E2E_WORK/menu-restarted.png"
images_differ "$E2E_WORK/menu-named.png" "$E2E_WORK/menu-restarted.png" &&
  fail "the menu after a new start differs from the one after saving"

echo "editor: passed"
