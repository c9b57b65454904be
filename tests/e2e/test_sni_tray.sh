#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon on a StatusNotifierItem host, as KDE Plasma and GNOME's AppIndicator
# extension show it: the host's Activate shows the panel in the corner; the
# host reads the track menu over dbusmenu and its lines carry the disc's names
# and lengths; a line clicked there plays its track; "Stop Playing" clicked
# there ends the program with status 0. Calls are answered at once, a right
# press's own menu open or not; the tool tip follows the current track. The
# host speaks dbusmenu version 3 as libdbusmenu-glib does (EventGroup,
# AboutToShowGroup), and its edge cases are answered as that protocol says.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

desktop_start --no-tray || fail "no desktop"
e2e_start_session_bus
e2e_start_accessibility_bus
e2e_start_sni_host
disc=$(e2e_make_disc --title "Tom & Jerry <Live>" three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_watch_windows
sni watch-menu "$E2E_WORK/menu-signals" >"$E2E_WORK/menu-watch.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for 'grep -q ready "$E2E_WORK/menu-watch.log"' 10 || fail "the menu watcher did not start"
e2e_start_program "$disc"
e2e_wait_for e2e_sni_item 10 || fail "no item registered with the tray host"
item=$(e2e_sni_item)
e2e_wait_scan_done 0 10 || fail "the disc scan did not finish"

[ "$(sni property "$item" Menu)" != "/NO_DBUSMENU" ] || fail "the item exports no menu"

# --- the menu as the host reads it: title, artist, separator, the three
# tracks, separator, "Stop Playing"
expected=$(printf '%s\n' \
  "1	standard	Tom & Jerry <Live>" "2	standard	Artist" "3	separator	" \
  "4	standard	 1  -  Track:  1  -  00:30" "5	standard	 2  -  Track:  2  -  00:30" \
  "6	standard	 3  -  Track:  3  -  00:30" "7	separator	" "8	standard	Stop Playing")
menu=$(sni menu "$item" 2>"$E2E_WORK/menu-error.txt") ||
  fail "the host could not read the menu: $(tail -n 1 "$E2E_WORK/menu-error.txt")"
[ "$menu" = "$expected" ] || fail "the host's menu reads:
$menu"

# --- the protocol: its properties, one new layout for the whole scan, and
# ids the menu lacks told apart from those it has
for property in "Version 3" "Status normal" "TextDirection ltr" "IconThemePath []"; do
  read -r name value <<<"$property"
  got=$(sni menu-property "$item" "$name") || fail "no menu property $name"
  [ "$got" = "$value" ] || fail "the menu's $name is $got, not $value"
done
layouts=$(grep -c '^LayoutUpdated' "$E2E_WORK/menu-signals" || true)
[ "$layouts" -eq 1 ] || fail "the scan sent $layouts LayoutUpdated signals, not one"
[ "$(sni get-property "$item" 4 label)" = " 1  -  Track:  1  -  00:30" ] ||
  fail "GetProperty of item 4's label gave $(sni get-property "$item" 4 label)"
[ "$(sni get-property "$item" 99 label)" = "com.canonical.dbusmenu.UnknownId" ] ||
  fail "GetProperty of an item the menu lacks gave $(sni get-property "$item" 99 label)"
[ "$(sni about-to-show "$item" 0 99 | tr '\n' '|')" = "|99|" ] ||
  fail "AboutToShowGroup of 0 and 99 gave $(sni about-to-show "$item" 0 99 | tr '\n' '|')"

# --- Activate: the panel, in the corner, the host's activation token taken
# first as Wayland hosts hand it over
sni activation-token "$item" sonavel-test-token 2>"$E2E_WORK/token-error.txt" ||
  fail "ProvideXdgActivationToken failed: $(tail -n 1 "$E2E_WORK/token-error.txt")"
sni call "$item" Activate >/dev/null || fail "Activate failed"
e2e_wait_window 10 || fail "no panel after Activate"
read -r work_w work_h <<<"$(e2e_work_area)"
[ $((win_x + win_w)) -eq "$work_w" ] && [ $((win_y + win_h)) -eq "$work_h" ] ||
  fail "the panel is at $win_x,$win_y ${win_w}x$win_h, not in the corner of ${work_w}x$work_h"
# out of every task bar and pager, whatever the window manager makes of a tool window
states=$(xprop -id "$win_id" _NET_WM_STATE)
[[ $states == *_NET_WM_STATE_SKIP_TASKBAR* && $states == *_NET_WM_STATE_SKIP_PAGER* ]] ||
  fail "the panel's window state is: $states"
panel=$win_id x=$win_x y=$win_y w=$win_w h=$win_h
close_panel

# --- ContextMenu: answered while the program's own menu is still open
sni call "$item" ContextMenu >"$E2E_WORK/context-ms" || fail "ContextMenu failed"
e2e_wait_window 10 || fail "no menu after ContextMenu"
xdotool key Escape
e2e_wait_no_window 5 || fail "the menu stayed open"

# --- the tool tip tells the disc and the track playing: its text is markup,
# with the names escaped; the item's Title, plain text, tells the same on one
# line for the hosts that show only a title
e2e_wait_for "sni tooltip '$item' | grep -qx ' 1  -  Track:  1  -  00:30'" 10 ||
  fail "the tool tip reads: $(sni tooltip "$item" | tr '\n' '|')"
tip=$(sni tooltip "$item")
grep -qx "Playing" <<<"$tip" || fail "the tool tip does not say Playing"
grep -qxF "<b>Tom &amp; Jerry &lt;Live&gt;</b>" <<<"$tip" ||
  fail "the tool tip does not name the disc in markup: $(tr '\n' '|' <<<"$tip")"
title=$(sni property "$item" Title)
[ "$title" = "Tom & Jerry <Live> —  1  -  Track:  1  -  00:30 — Playing" ] ||
  fail "the item's Title is $title"

# --- a line clicked in the host's menu plays its track
e2e_start_recording "$E2E_WORK/heard.wav"
not_found=$(sni click "$item" 6 99) || fail "the click on track 3's line failed"
[ "$not_found" = "99" ] || fail "EventGroup told the ids not found as: $not_found"
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
  fail "track 3 was not heard; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
e2e_stop_recording
e2e_wait_for "sni tooltip '$item' | grep -qx ' 3  -  Track:  3  -  00:30'" 10 ||
  fail "the tool tip did not follow to track 3: $(sni tooltip "$item" | tr '\n' '|')"

# --- "Stop Playing" clicked in the host's menu ends the program
sni click "$item" 8 >/dev/null 2>&1 || true
e2e_wait_ended "$E2E_PID" 5 || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"
echo "StatusNotifierItem tray: passed"
