#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon on LXQt's panel: lxqt-panel with its statusnotifier plugin (which
# builds a Qt menu from dbusmenu) beside its task bar, under openbox on Xvfb.
# The icon appears; the host's menu shows the disc's lines, read from the
# host's own menu on the accessibility bus; track 3 clicked there is heard as
# track 3; the host's tool tip, which shows only the item's title, names the
# disc with its "&" and the track playing; the panel opens in the corner of
# the area the panel leaves free, without a task-bar button; "Stop Playing"
# clicked there ends the program with status 0.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

# The host's own home and settings, made before its bus starts. Without a
# theme and an icon theme of its own lxqt-panel draws nothing on Xvfb.
export HOME="$E2E_WORK/home"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/lxqt"
cat >"$XDG_CONFIG_HOME/lxqt/lxqt.conf" <<'EOF'
[General]
theme=frost
icon_theme=Adwaita
EOF
cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'EOF'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=taskbar,statusnotifier
position=Bottom
desktop=0
panelSize=32
iconSize=22

[taskbar]
type=taskbar

[statusnotifier]
type=statusnotifier
alignment=Right
EOF

desktop_start --no-tray || fail "no desktop"
# The session bus with the accessibility bus on it: the host's menu is read
# there as a screen reader reads it.
e2e_start_accessibility_bus
openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
E2E_PIDS+=("$!")
lxqt-panel >"$E2E_WORK/lxqt-panel.log" 2>&1 &
host_pid=$!
# lxqt-panel has been seen to hang in its own shutdown after SIGTERM (one
# thread in a futex wait, for good): it is ended before the rest, and killed
# if it has not ended within a while.
stop_host() {
  kill "$host_pid" 2>/dev/null || return 0
  e2e_wait_ended "$host_pid" 5 || kill -KILL "$host_pid" 2>/dev/null || true
}
trap 'stop_host; e2e_cleanup' EXIT
e2e_wait_for e2e_sni_watcher_up 20 || fail "lxqt-panel's statusnotifier plugin did not start"
e2e_wait_for 'xprop -root _NET_WORKAREA | grep -q =' 10 || fail "openbox set no work area"

# "x y width height" of the panel's window.
panel_bar() {
  local id
  id=$(xdotool search --onlyvisible --name '^LXQt Panel$' 2>/dev/null | sed -n 1p)
  [ -n "$id" ] && desktop_window_geometry "$id"
}
e2e_wait_for panel_bar 20 || fail "no lxqt-panel on the screen"
read -r bar_x bar_y bar_w bar_h <<<"$(panel_bar)"

disc=$(e2e_make_disc --title "Tom & Jerry" three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_start_program "$disc"

# --- the icon
item_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -q StatusNotifierItem
}
e2e_wait_for item_registered 10 || fail "the item did not register"
# The item's button, as the panel shows it on the accessibility bus: the
# statusnotifier plugin's one button, unnamed, at the panel's right end.
item_button() {
  /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" extents lxqt-panel "push button" ""
}
e2e_wait_for item_button 10 || fail "no button for the item on lxqt-panel"
read -r icon_bx icon_by icon_bw icon_bh <<<"$(item_button)"
[ $((icon_bx + icon_bw)) -eq $((bar_x + bar_w)) ] && [ "$icon_by" -ge "$bar_y" ] &&
  [ $((icon_by + icon_bh)) -le $((bar_y + bar_h)) ] ||
  fail "the item's button is at $icon_bx,$icon_by ${icon_bw}x$icon_bh, not at the panel's right end"
icon_x=$((icon_bx + icon_bw / 2)) icon_y=$((icon_by + icon_bh / 2))
# The button shows the program's icon, at the panel's icon size.
e2e_wait_for "e2e_save_rect '$E2E_WORK/icon.png' '$icon_bx $icon_by $icon_bw $icon_bh' &&
  e2e_shows_program_icon '$E2E_WORK/icon.png' 22" 10 ||
  fail "the item's button does not show the program's icon"

# The host's windows other than the panel itself, shown, one "id x y w h" a line.
host_popups() {
  xdotool search --onlyvisible --classname lxqt-panel 2>/dev/null | while read -r id; do
    [ "$(xprop -id "$id" WM_NAME)" = 'WM_NAME(STRING) = "LXQt Panel"' ] && continue
    read -r x y w h <<<"$(desktop_window_geometry "$id")"
    if [ "$w" -gt 1 ] && [ "$h" -gt 1 ]; then echo "$id $x $y $w $h"; fi
  done
}
host_menu() {
  host_popups | awk '$5 > 100' | sed -n 1p | grep .
}
# Right-clicks the icon until the host's menu shows (the plugin may still be
# fetching the menu when the first click comes); leaves its place in mx my mw
# mh and its picture in $1.
open_host_menu() {
  for _ in 1 2 3 4 5; do
    xdotool mousemove "$icon_x" "$icon_y" click 3
    e2e_wait_for host_menu 3 && break
  done
  host_menu >/dev/null || fail "no menu after five right clicks on the icon"
  read -r _ mx my mw mh <<<"$(host_menu)"
  e2e_wait_steady "$1" "$mx $my $mw $mh" 5 || fail "the menu's picture did not settle"
}
close_host_menu() {
  xdotool key Escape
  e2e_wait_for '! host_menu' 5 || fail "the menu stayed open"
}

# --- the menu's lines, as the host shows them
/usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" menu lxqt-panel 20 \
  >"$E2E_WORK/host-menu.log" 2>&1 &
reader=$!
E2E_PIDS+=("$reader")
e2e_wait_for 'grep -q listening "$E2E_WORK/host-menu.log"' 10 || fail "the menu reader did not start"
open_host_menu "$E2E_WORK/lxqt-menu.png"
wait "$reader" || fail "the host's menu was not read: $(tail -n 1 "$E2E_WORK/host-menu.log")"
expected=$(printf '%s\n' "menu item|Tom & Jerry" "menu item|Artist" "separator|" \
  "menu item| 1  -  Track:  1  -  00:30" "menu item| 2  -  Track:  2  -  00:30" \
  "menu item| 3  -  Track:  3  -  00:30" "separator|" "menu item|Stop Playing")
lines=$(sed '0,/^listening$/d' "$E2E_WORK/host-menu.log" | tail -n +2)
[ "$lines" = "$expected" ] || fail "the host's menu reads:
$lines"
close_host_menu

# --- track 3 clicked in the host's menu is heard
e2e_start_recording "$E2E_WORK/heard.wav"
open_host_menu "$E2E_WORK/lxqt-menu-2.png"
# Title, artist, then the track lines; the separator is passed over.
xdotool mousemove 10 10 key --delay 50 Down Down Down Down Down Return
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
  fail "track 3 was not heard; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
e2e_stop_recording

# --- the tool tip: the host shows the item's title alone, which names the
# disc, "&" and all, and the track playing
host_tip() {
  host_popups | awk '$5 <= 100 && $4 > 100' | sed -n 1p | grep .
}
xdotool mousemove "$icon_x" "$icon_y"
e2e_wait_for host_tip 10 || fail "no tool tip on the icon"
read -r _ tip_x tip_y tip_w tip_h <<<"$(host_tip)"
e2e_wait_steady "$E2E_WORK/lxqt-tooltip.png" "$tip_x $tip_y $tip_w $tip_h" 5 ||
  fail "the tool tip's picture did not settle"
shown=$(/usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" tree lxqt-panel |
  awk -F'|' '$2 == "tool tip" { print $3 }')
[ "$shown" = "Tom & Jerry —  3  -  Track:  3  -  00:30 — Playing" ] ||
  fail "the host's tool tip reads: $shown"
xdotool mousemove 10 10

# --- a left click: the panel in the corner of the work area, no task button
panel_window() {
  xdotool search --onlyvisible --classname sonavel 2>/dev/null | while read -r id; do
    if [ "$(xprop -id "$id" WM_NAME)" != 'WM_NAME(STRING) = "Tembra"' ]; then echo "$id"; fi
  done | sed -n 1p
}
xdotool mousemove "$icon_x" "$icon_y" click 1
e2e_wait_for '[ -n "$(panel_window)" ]' 10 || fail "no panel after a left click on the icon"
win_id=$(panel_window)
e2e_check_panel_in_corner "$win_id"
# The task bar lists a check box, named after its window, for each window it
# shows. The window manager lists the panel among its windows first, then the
# task bar reads the list. A window of another program, opened after the
# panel, tells when it has: once that window has its button, the panel would
# have had one too.
task_buttons() {
  /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" tree lxqt-panel |
    awk -F'|' '$2 == "check box" { print $3 }'
}
e2e_wait_for "xprop -root _NET_CLIENT_LIST | grep -qi '$(printf '%#x' "$win_id")'" 5 ||
  fail "openbox does not list the panel among its windows"
xmessage -title "another program" -geometry +0+0 "another program" &
other_window=$!
E2E_PIDS+=("$other_window")
e2e_wait_for '[ -n "$(task_buttons)" ]' 10 ||
  fail "the task bar shows no button, not even for another program's window"
[ "$(task_buttons)" = "another program" ] || fail "the task bar shows buttons for: $(task_buttons)"
kill "$other_window"
e2e_atspi_click image "Compact disc"
e2e_wait_for '[ -z "$(panel_window)" ]' 5 || fail "a click on the panel's picture did not close it"

# --- "Stop Playing", the menu's last line, ends the program with status 0
open_host_menu "$E2E_WORK/lxqt-menu-3.png"
xdotool mousemove 10 10 key --delay 50 Up Return
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"
echo "lxqt-panel: passed"
