#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Names found online, on the desktop: a disc with nothing saved and no CD-TEXT
# is looked up on a stand-in for MusicBrainz and the Cover Art Archive on the
# loopback address, and its names show in the track menu, the panel and the
# editor (read through the accessibility bus, as a screen reader reads them)
# and in MPRIS with the cover; nothing is written before Save. The next start,
# offline, shows the same from the cache.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server
e2e_require_playerctl

# The menu's lines as the accessibility bus reads them while it is open.
read_menu() {
  e2e_atspi menu 15 >"$E2E_WORK/menu.log" &
  local reader=$!
  E2E_PIDS+=("$reader")
  e2e_wait_for "grep -q listening '$E2E_WORK/menu.log'" 10 || fail "the menu reader did not start"
  click_icon 3
  wait "$reader" || fail "no menu seen on the accessibility bus: $(cat "$E2E_WORK/menu.log")"
  e2e_pointer_away
  choose_in_menu Escape
}

expected_menu="listening
Tracks
menu item|Stand-in Album
menu item|Stand-in Artist & Friends
separator|
menu item| 1  -  Stand-in Song 1  -  00:30
menu item| 2  -  Stand-in Song 2  -  00:30
menu item| 3  -  Stand-in Song 3  -  00:30
separator|
menu item|Stop Playing"

# --- the stand-in server, ended by its PID with the test's other processes
coproc STAND_IN {
  exec /usr/bin/python3 "$E2E_SOURCE_DIR/tests/support/musicbrainz_stand_in.py" found \
    "$E2E_WORK/requests.log"
}
E2E_PIDS+=("$STAND_IN_PID")
read -r port <&"${STAND_IN[0]}" || fail "the stand-in server did not start"
unset SONAVEL_OFFLINE
export SONAVEL_MUSICBRAINZ_URL="http://127.0.0.1:$port" SONAVEL_COVER_ART_URL="http://127.0.0.1:$port"

e2e_start_accessibility_bus
desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 30000 30000 30000)
disc_id=" 90000"
e2e_start_program_in_tray "$disc"
e2e_wait_for "player_says status Playing" 10 || fail "playerctl does not see it playing: $(player status)"

# --- MPRIS: the names, then the cover as a file:// URL of the cache
e2e_wait_for "player_says metadata xesam:album 'Stand-in Album'" 15 ||
  fail "the album reads \"$(player metadata xesam:album)\"; $(cat "$E2E_WORK/sonavel.log")"
player_says metadata xesam:artist "Stand-in Artist & Friends" ||
  fail "the artist reads \"$(player metadata xesam:artist)\""
e2e_wait_for "[ -n \"\$(player metadata mpris:artUrl)\" ]" 15 || fail "no mpris:artUrl"
mbid=$(sed -n 's|^[0-9.]*\t/ws/2/discid/\([^?]*\)?.*|\1|p' "$E2E_WORK/requests.log" | head -n 1)
[ -n "$mbid" ] || fail "the stand-in was not asked for the disc: $(cat "$E2E_WORK/requests.log")"
cover="$XDG_CACHE_HOME/sonavel/$mbid.jpg"
player_says metadata mpris:artUrl "file://$cover" || fail "the cover reads \"$(player metadata mpris:artUrl)\""
identify "$cover" >/dev/null 2>&1 || fail "the cached cover $cover is no image"
e2e_wait_for "player_says metadata xesam:title 'Stand-in Song 1'" 5 ||
  fail "track 1's title reads \"$(player metadata xesam:title)\""

# --- the track menu, the panel and the editor
read_menu
[ "$(cat "$E2E_WORK/menu.log")" = "$expected_menu" ] || fail "the menu reads: $(cat "$E2E_WORK/menu.log")"
open_panel
e2e_wait_for 'e2e_atspi_has label "Stand-in Album"' 5 || fail "the panel shows no album title"
e2e_atspi_has label "Stand-in Artist & Friends" || fail "the panel shows no artist"
e2e_atspi_click "push button" "cd config"
e2e_wait_for 'e2e_atspi_has list Tracks' 10 || fail "no editor with its track list after cd config"
e2e_atspi_has text "Title:" "Stand-in Album" || fail "the editor's title box is not filled"
e2e_atspi_has text "Artist:" "Stand-in Artist & Friends" || fail "the editor's artist box is not filled"
e2e_atspi_has "list item" "Stand-in Song 2" || fail "the editor's list has not the tracks' names"
xdotool key Escape
e2e_wait_for '[ -z "$(e2e_editor_window)" ]' 5 || fail "Escape did not close the editor"
[ -z "$(e2e_catalogue_value "$disc_id" TITLE)" ] || fail "the names found online were written before Save"
close_panel
[ "$(grep -c 'sonavel: no names' "$E2E_WORK/sonavel.log")" = 0 ] ||
  fail "the program complained: $(cat "$E2E_WORK/sonavel.log")"

# --- the next start, offline: the same names and cover from the cache
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
kill "$STAND_IN_PID"
asked=$(wc -l <"$E2E_WORK/requests.log")
export SONAVEL_OFFLINE=1
e2e_start_program "$disc"
e2e_wait_for e2e_tray_icon 10 || fail "no icon in the tray on the second start"
e2e_wait_scan_done 0 10 || fail "the second scan did not finish"
e2e_wait_for "player_says metadata xesam:album 'Stand-in Album'" 10 ||
  fail "offline, the album reads \"$(player metadata xesam:album)\""
player_says metadata mpris:artUrl "file://$cover" ||
  fail "offline, the cover reads \"$(player metadata mpris:artUrl)\""
read_menu
[ "$(cat "$E2E_WORK/menu.log")" = "$expected_menu" ] ||
  fail "offline, the menu reads: $(cat "$E2E_WORK/menu.log")"
[ "$(wc -l <"$E2E_WORK/requests.log")" = "$asked" ] || fail "the offline start asked the server"
echo "online names: passed"
