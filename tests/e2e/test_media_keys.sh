#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop's player controls, as media keys and player widgets use them,
# driven with playerctl over a session bus of the test's own: next is heard as
# the next track, pause falls silent and play resumes, the metadata shows the
# names saved in the editor, the status follows the panel's stop button, and
# the interface's Quit ends the program.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server
e2e_require_playerctl

# The session bus, ended by its PID with the test's other processes.
e2e_start_session_bus
# The panel's and the editor's controls are found there, as a screen reader finds them.
e2e_start_accessibility_bus

# Whether the last thing heard in recording $1 (tones $2) is silence, for at least $3 ms.
silent() {
  "$SONAVEL_TONE_TIMELINE" "$1" "$2" 50 |
    awk -v ms="$3" 'END { exit !(NR > 0 && $3 == "silence" && $2 - $1 >= ms) }'
}

desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_start_program_in_tray "$disc"
e2e_wait_for "player_says status Playing" 10 || fail "playerctl does not see it playing: $(player status)"
player_says metadata xesam:title "Track:  1" || fail "track 1's title reads \"$(player metadata xesam:title)\""

# --- next, pause, play
heard="$E2E_WORK/heard.wav"
e2e_start_recording "$heard"
player next || fail "playerctl next failed"
e2e_wait_hearing "$heard" "$tones" 2 500 10 ||
  fail "track 2 was not heard after next; heard: $(e2e_heard "$heard" "$tones")"
e2e_wait_for "player_says metadata xesam:trackNumber 2" 5 || fail "the metadata did not move to track 2"
player pause || fail "playerctl pause failed"
e2e_wait_for "silent '$heard' '$tones' 500" 10 0.3 || fail "still heard after pause"
player_says status Paused || fail "status after pause: $(player status)"
player play || fail "playerctl play failed"
e2e_wait_hearing "$heard" "$tones" 2 500 10 ||
  fail "track 2 did not resume after play; heard: $(e2e_heard "$heard" "$tones")"
e2e_stop_recording

# --- the status follows the panel's stop/play button
open_panel
panel_press stop
e2e_wait_for "player_says status Paused" 5 || fail "status after the panel's stop: $(player status)"
panel_press play
e2e_wait_for "player_says status Playing" 5 || fail "status after the panel's play: $(player status)"

# --- names saved in the editor show in the metadata
open_editor_from_panel
editor_type_into "Title:" "Blue Train"
editor_type_into "Artist:" "John Coltrane"
editor_select_first_track
editor_type_into "Track Name:" "Blue Train (take 9)"
editor_press "<< update"
editor_save
close_panel
# The scan after saving plays track 1 again.
e2e_wait_for "player_says metadata xesam:title 'Blue Train (take 9)'" 5 ||
  fail "the title reads \"$(player metadata xesam:title)\""
player_says metadata xesam:album "Blue Train" || fail "the album reads \"$(player metadata xesam:album)\""
player_says metadata xesam:artist "John Coltrane" ||
  fail "the artist reads \"$(player metadata xesam:artist)\""

# --- stop, then quit
player stop || fail "playerctl stop failed"
e2e_wait_for "! player_says status Playing" 5 || fail "still playing after stop"
# playerctl has no quit of its own: the interface's Quit, answered before the end.
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sonavel /org/mpris/MediaPlayer2 \
  org.mpris.MediaPlayer2.Quit >>"$E2E_WORK/playerctl.log" 2>&1 || fail "Quit got no answer"
e2e_wait_ended "$E2E_PID" 5 || fail "the program did not end on quit"
wait "$E2E_PID" || fail "the program ended with status $?"
e2e_wait_for '! e2e_tray_icon' 5 || fail "the icon is still in the tray"
! grep -q "D-Bus" "$E2E_WORK/sonavel.log" || fail "the program complained: $(cat "$E2E_WORK/sonavel.log")"
echo "media keys: passed"
