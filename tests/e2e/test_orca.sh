#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A blind user's walk with Orca, the screen reader, from the keyboard alone,
# on a desktop without a window manager: what Orca says at each step. The
# panel speaks its name and the playing track as it opens; Tab reaches every
# button and Enter presses it; the editor's boxes are read by label and value;
# arrowing its list plays and names each track; Enter saves; Escape closes the
# editor and the panel; the track menu speaks its name as it opens, from the
# keyboard and from the icon, and its lines; reading a box by word to its end
# is answered and the program goes on; the no-disc notice is spoken.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

e2e_start_accessibility_bus
desktop_start || fail "no desktop"
# A key held down is not repeated: the walk holds one while Orca speaks.
xset r off
e2e_start_orca
disc=$(e2e_make_disc three 30000 30000 30000)
# shellcheck disable=SC2034 # read by the conditions e2e_wait_for evaluates
disc_id=" 90000"
e2e_start_program_in_tray "$disc" 20

# Presses the keys $1 and waits up to 10 s for Orca to say, in any order,
# something matching each of the patterns that follow.
say_after() {
  local keys=$1 pattern
  shift
  e2e_heard_so_far
  # shellcheck disable=SC2086
  xdotool key --delay 100 $keys
  for pattern in "$@"; do
    e2e_wait_spoken "$pattern" 10 ||
      fail "after $keys Orca did not say /$pattern/; it said: $(e2e_spoken | tail -n +$((E2E_HEARD + 1)) | tr '\n' '|')"
  done
}

# The same, with the key $1 held down until Orca has said all of it, as a user
# holds a key for a moment. A release that Orca reads between one window's
# going and the next one's coming has it take the new window for the one it
# already had, and leave its name unsaid.
say_holding() {
  local key=$1 pattern
  shift
  e2e_heard_so_far
  xdotool keydown "$key"
  for pattern in "$@"; do
    e2e_wait_spoken "$pattern" 10 ||
      fail "after $key Orca did not say /$pattern/; it said: $(e2e_spoken | tail -n +$((E2E_HEARD + 1)) | tr '\n' '|')"
  done
  xdotool keyup "$key"
}

# Fails unless Orca said something matching $1 before anything matching $2,
# both after the utterance numbered $E2E_HEARD.
said_in_order() {
  local first second
  first=$(e2e_spoken | tail -n +$((E2E_HEARD + 1)) | grep -En -m 1 -- "$1" | cut -d: -f1)
  second=$(e2e_spoken | tail -n +$((E2E_HEARD + 1)) | grep -En -m 1 -- "$2" | cut -d: -f1)
  [ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] ||
    fail "Orca did not say /$1/ before /$2/; it said: $(e2e_spoken | tail -n +$((E2E_HEARD + 1)) | tr '\n' '|')"
}

# --- the panel, opened with a click on the icon: its name, the track, focus on prev
e2e_heard_so_far
click_icon 1
e2e_wait_spoken '^Sonavel player frame' || fail "the panel's name was not spoken"
e2e_wait_spoken '^prev push button' || fail "the focus did not land on prev"
e2e_wait_spoken 'Now playing: +1 - Track: +1' || fail "the playing track was not spoken"
focused=$(xdotool getwindowfocus) panel=$(e2e_visible_windows | awk '{print $1}' | head -n 1)
[ "$focused" = "$((panel))" ] || fail "the keyboard focus is in $focused, not in the panel $panel"

# --- every button by Tab; Enter on next plays track 2 and says so
say_after Tab '^next push button'
say_after Return 'Now playing: +2 - Track: +2'
say_after Tab '^stop push button'
say_after Return 'Stopped: +2 - Track: +2'
say_after Return 'Now playing: +2 - Track: +2'
say_after Tab '^vol\. push button'
say_after Tab '^cd config push button'

# --- the editor: a dialog, its list first; arrowing plays and names each track
say_after Return 'Sonavel CD Information Editor dialog'
e2e_wait_spoken 'Tracks' || fail "the track list was not spoken"
editor=$(e2e_editor_window)
# The list opens on its first entry, not yet chosen: Down chooses the second.
say_after Down 'Track: +2'
say_after Up 'Track: +1'
e2e_atspi_has text "Track Number:" " 1" || fail "Up did not choose track 1"
say_after Down 'Track: +2'
e2e_atspi_has text "Track Number:" " 2" || fail "Down did not choose track 2"
say_after Tab 'Okay \(Save\) push button'
say_after Tab '^Title: text'
e2e_heard_so_far
xdotool type --delay 50 "Not Saved"
e2e_wait_spoken '^d *$' || fail "Orca did not echo the typing"
# Reading by word to the end of the box: Orca asks for the word at the box's
# length, which once hung the program for good.
# Ctrl is held until Orca has spoken, as a user holds it: Orca tells word from
# character moves by the keys down when it reads the move.
say_after Home '^N'
xdotool keydown ctrl
say_after Right '^Not'
say_after Right '^Saved'
xdotool keyup ctrl
e2e_atspi_has text "Title:" "Not Saved" || fail "the program stopped answering after the word at the end"
# Each box by its label, and what it holds.
say_after Tab '^Artist: text'
say_after Tab '^Track Number: read only text' '^ *2$'
say_after Tab '^Track Length: read only text' '^00:30$'
say_after Tab '^ID: text' '^ *90000$'
say_after Tab '^Track Name: text' '^Track: +2$'
say_after Tab '^<< update push button'
# Enter on Okay (Save): saved, the editor closes, the focus is back on the
# panel's cd config, and track 1 plays.
say_after 'shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab' 'Okay \(Save\) push button'
say_holding Return '^Sonavel player frame' '^cd config push button' 'Now playing: +1 - Track: +1'
[ -z "$(e2e_editor_window)" ] || fail "Enter on Okay (Save) did not close the editor"
e2e_wait_for '[ "$(e2e_catalogue_value "$disc_id" TITLE)" = "Not Saved" ]' 5 ||
  fail "Enter on Okay (Save) did not save the title"

# --- Escape closes the editor, then the panel
say_after Return 'Sonavel CD Information Editor dialog'
say_holding Escape '^Sonavel player frame' '^cd config push button'
[ -z "$(e2e_editor_window)" ] || fail "Escape did not close the editor"
xdotool key Escape
e2e_wait_no_window 5 || fail "Escape did not close the panel"

# --- the keyboard's way in: Raise over MPRIS; the menu key pops up the track menu
e2e_heard_so_far
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.sonavel \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Raise
e2e_wait_spoken '^Sonavel player frame' || fail "Raise did not open the panel"
e2e_wait_spoken '^prev push button' || fail "Raise did not give the panel the focus"
# The menu says its name and kind as it opens, then its first line, the
# saved title.
say_after Menu '^Tracks popup menu' '^Not Saved'
said_in_order '^Tracks popup menu' '^Not Saved'
# The artist line is empty: the editor saved no artist.
say_after 'Down Down' '^ *1 +- +Track: +1 +- +00:30'
say_after Down '^ *2 +- +Track: +2 +- +00:30'
say_after Escape '^prev push button'
say_after shift+F10 '^Tracks popup menu' '^Not Saved'
said_in_order '^Tracks popup menu' '^Not Saved'
say_after Escape '^prev push button'
xdotool key Escape
e2e_wait_no_window 5 || fail "Escape did not close the panel"

# --- the menu from the icon, with no window of the program open
e2e_heard_so_far
click_icon 3
e2e_wait_spoken '^Tracks popup menu' || fail "the menu's name was not spoken: $(e2e_spoken | tail -n +$((E2E_HEARD + 1)) | tr '\n' '|')"
e2e_wait_spoken '^Not Saved' || fail "the menu's first line was not spoken"
said_in_order '^Tracks popup menu' '^Not Saved'
e2e_pointer_away
choose_in_menu Escape

# --- the notice, spoken though nothing focuses it
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
e2e_heard_so_far
e2e_start_program "$E2E_WORK/no-such-disc.cue"
e2e_wait_spoken 'No Audio Cd In Drive' || fail "the notice was not spoken"
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end after the notice"

e2e_stop_orca
e2e_spoken >"$E2E_WORK/orca-speech.log"
echo "orca: passed"
