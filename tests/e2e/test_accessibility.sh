#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a screen reader reads it, through the accessibility bus:
# every control of every window has a role and a name, the editor's boxes are
# told apart by their labels, the track menu's lines can be read while it is
# open, and the keyboard paths work.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

e2e_start_accessibility_bus
desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
disc_id=" 90000"
e2e_start_program_in_tray "$disc"
e2e_wait_for 'e2e_atspi tree' 10 || fail "the program is not on the accessibility bus"

# --- the panel, with the keyboard focus in it
open_panel
[ "$(xdotool getwindowfocus)" = "$((panel))" ] || fail "the panel opened without the keyboard focus"
e2e_atspi tree >"$E2E_WORK/panel-tree.log"
for element in "frame|Sonavel player" "image|Compact disc" "label|Cd Title" "label|Artist" \
  "progress bar|Track progress" "push button|prev" "push button|next" "push button|vol." \
  "push button|cd config"; do
  grep -q "^[0-9]*|$element|" "$E2E_WORK/panel-tree.log" || fail "the panel has no $element"
done
# The bar tells how far the track has played, out of its length.
grep -q '^[0-9]*|progress bar|Track progress||[0-9.]* of 0\.\.30000$' "$E2E_WORK/panel-tree.log" ||
  fail "the progress bar does not tell its value: $(grep 'progress bar' "$E2E_WORK/panel-tree.log")"
e2e_atspi unnamed >"$E2E_WORK/unnamed.log" || fail "unnamed on the panel: $(cat "$E2E_WORK/unnamed.log")"

# The hidden main window is a window of the program's name, not a filler.
e2e_atspi windows >"$E2E_WORK/windows.log"
grep -qx "frame|Sonavel" "$E2E_WORK/windows.log" || fail "no hidden window named Sonavel: $(cat "$E2E_WORK/windows.log")"
! grep -q "^filler|" "$E2E_WORK/windows.log" || fail "a window reads as a filler: $(cat "$E2E_WORK/windows.log")"

# --- the editor: its boxes found and read by the names of their labels
e2e_atspi_click "push button" "cd config"
e2e_wait_for 'e2e_atspi_has list Tracks' 10 || fail "no editor with its track list after cd config"
for box in "ID:| 90000" "Title:|" "Artist:|" "Track Number:|" "Track Length:|" "Track Name:|"; do
  e2e_atspi_has text "${box%%|*}" "${box#*|}" || fail "no text box named ${box%%|*} reading \"${box#*|}\""
done
e2e_atspi_has "list item" "Track:  2" || fail "the list's entries cannot be read"
e2e_atspi unnamed >"$E2E_WORK/unnamed.log" || fail "unnamed in the editor: $(cat "$E2E_WORK/unnamed.log")"

e2e_atspi_click text "Title:"
xdotool type --delay 20 "Not Saved"
e2e_wait_for 'e2e_atspi_has text "Title:" "Not Saved"' 5 || fail "the title box does not read what was typed"
# The word at the end of the box, as a screen reader asks for it when the
# cursor moves by word to the end; then the program still answers.
[ "$(e2e_atspi word-at-end text "Title:")" = "4 9 Saved" ] ||
  fail "the word at the end of the title box reads \"$(e2e_atspi word-at-end text "Title:")\""
e2e_atspi_has text "Title:" "Not Saved" || fail "the program stopped answering after the word at the end"
e2e_atspi_has dialog "Sonavel CD Information Editor" || fail "the editor is not a dialog"
# Enter on the list's entry plays it, as a click would.
e2e_atspi_click "list item" "Track:  3"
e2e_wait_for 'e2e_atspi_has text "Track Number:" " 3"' 5 || fail "a click on track 3 did not choose it"
e2e_atspi_click "list item" "Track:  1"
e2e_wait_for 'e2e_atspi_has text "Track Number:" " 1"' 5 || fail "a click on track 1 did not choose it"
xdotool key Down Return
e2e_wait_for 'e2e_atspi_has text "Track Number:" " 2"' 5 || fail "Down and Enter did not choose track 2"
# Escape leaves as the close button does: nothing written.
xdotool key Escape
e2e_wait_for '[ -z "$(e2e_editor_window)" ]' 5 || fail "Escape did not close the editor"
[ -z "$(e2e_catalogue_value "$disc_id" TITLE)" ] || fail "closing with Escape wrote the title"
close_panel

# --- the track menu: its lines read while it is open, and its name told as it
# becomes the active window, as a screen reader names a menu that opens
e2e_atspi menu 15 >"$E2E_WORK/menu.log" &
reader=$!
E2E_PIDS+=("$reader")
e2e_atspi activated 15 >"$E2E_WORK/activated.log" &
activation_reader=$!
E2E_PIDS+=("$activation_reader")
e2e_wait_for "grep -q listening '$E2E_WORK/menu.log'" 10 || fail "the menu reader did not start"
e2e_wait_for "grep -q listening '$E2E_WORK/activated.log'" 10 || fail "the activation reader did not start"
click_icon 3
wait "$reader" || fail "no menu seen on the accessibility bus: $(cat "$E2E_WORK/menu.log")"
wait "$activation_reader" || fail "the menu was not told active: $(cat "$E2E_WORK/activated.log")"
[ "$(tail -n 1 "$E2E_WORK/activated.log")" = "popup menu|Tracks" ] ||
  fail "the window told active as the menu opened: $(cat "$E2E_WORK/activated.log")"
e2e_pointer_away
choose_in_menu Escape
expected="listening
Tracks
menu item|Cd Title
menu item|Artist
separator|
menu item| 1  -  Track:  1  -  00:30
menu item| 2  -  Track:  2  -  00:30
menu item| 3  -  Track:  3  -  00:30
separator|
menu item|Stop Playing"
[ "$(cat "$E2E_WORK/menu.log")" = "$expected" ] || fail "the menu reads: $(cat "$E2E_WORK/menu.log")"

# --- the notice, announced by its text
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
e2e_start_program "$E2E_WORK/no-such-disc.cue"
e2e_wait_for 'e2e_atspi_has notification "No Audio Cd In Drive"' 5 || fail "the notice is not announced"
e2e_atspi unnamed >"$E2E_WORK/unnamed.log" || fail "unnamed on the notice: $(cat "$E2E_WORK/unnamed.log")"
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end after the notice"

echo "accessibility: passed"
