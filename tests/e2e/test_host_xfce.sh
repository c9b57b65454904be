#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon on a real StatusNotifierItem host: xfce4-panel's notification area
# (its systray plugin, which draws the menu with libdbusmenu-gtk) under xfwm4
# on Xvfb. The icon appears; the host's menu shows the disc's lines; track 3
# clicked there is heard as track 3; the tool tip names a disc whose title
# holds "&"; the panel opens in the corner of the area the panel leaves free,
# without a task-bar button; "Stop Playing" clicked there ends the program with
# status 0.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

# The host's own home and settings, made before its bus starts so that the
# services the bus starts (xfconfd) read them: one bottom panel holding a task
# list and the notification area, so that no first-start dialog appears.
export HOME="$E2E_WORK/home"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
EOF

desktop_start --no-tray || fail "no desktop"
e2e_start_session_bus
# The panel's controls are found there, as a screen reader finds them.
e2e_start_accessibility_bus
xfwm4 --compositor=off >"$E2E_WORK/xfwm4.log" 2>&1 &
E2E_PIDS+=("$!")
xfce4-panel >"$E2E_WORK/xfce4-panel.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for e2e_sni_watcher_up 20 || fail "xfce4-panel's notification area did not start"
e2e_wait_for 'xprop -root _NET_WORKAREA | grep -q =' 10 || fail "xfwm4 set no work area"

disc=$(e2e_make_disc --title "Tom & Jerry" three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_start_program "$disc"

# "x y width height" of the notification area's window inside the panel: the
# plugin's window grows from nothing to hold the icon.
tray_area() {
  local panel
  panel=$(xdotool search --classname xfce4-panel 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q "Map State: IsViewable" && echo "$id"
  done | head -n 1)
  [ -n "$panel" ] || return 1
  xwininfo -tree -id "$panel" | awk '/"wrapper-2.0": \("wrapper-2.0"/ {
    split($(NF - 1), size, /[x+]/); split($NF, at, /\+/)
    if (size[1] >= 16) { print at[2], at[3], size[1], size[2]; exit }
  }' | grep .
}
e2e_wait_for tray_area 20 || fail "no icon in xfce4-panel's notification area"
read -r tx ty tw th <<<"$(tray_area)"
icon_x=$((tx + tw / 2)) icon_y=$((ty + th / 2))

# The first shown top-level window of the plugin's process whose width and
# height pass the test given ("$w" and "$h"): the pop-up menu is taller than a
# tool tip.
plugin_window() {
  xwininfo -root -children | awk '/"wrapper-2.0"/ {print $1}' | while read -r id; do
    if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
      read -r _ _ w h <<<"$(desktop_window_geometry "$id")"
      eval "$1" && echo "$id"
    fi
  done | head -n 1
}
# The pop-up menu the host shows.
host_menu() {
  plugin_window '[ "$w" -gt 100 ] && [ "$h" -gt 100 ]'
}
open_host_menu() {
  # The plugin may still be placing the icon, or fetching the menu, when the
  # first click comes: the icon is looked for again and clicked until the menu
  # shows.
  for _ in 1 2 3 4 5; do
    read -r tx ty tw th <<<"$(tray_area)"
    icon_x=$((tx + tw / 2)) icon_y=$((ty + th / 2))
    xdotool mousemove "$icon_x" "$icon_y" click 3
    e2e_wait_for '[ -n "$(host_menu)" ]' 3 && break
  done
  [ -n "$(host_menu)" ] || fail "no menu after five right clicks on the icon"
  read -r mx my mw mh <<<"$(desktop_window_geometry "$(host_menu)")"
  e2e_wait_steady "$1" "$mx $my $mw $mh" 5 || fail "the menu's picture did not settle"
}

# --- the menu
e2e_wait_scan_done_by_title() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -q StatusNotifierItem
}
e2e_wait_for e2e_wait_scan_done_by_title 10 || fail "the item did not register"
open_host_menu "$E2E_WORK/xfce-menu.png"
# The host draws the lines in its own font and does not give them to the
# accessibility bus: seven lines and two separators must fit the menu's height
# (the lines themselves are the stand-in host's test).
[ "$mh" -gt 120 ] || fail "the menu is ${mw}x$mh, too small for the disc's lines"
xdotool key Escape
e2e_wait_for '[ -z "$(host_menu)" ]' 5 || fail "the menu stayed open"

# --- track 3 clicked in the host's menu is heard
e2e_start_recording "$E2E_WORK/heard.wav"
open_host_menu "$E2E_WORK/xfce-menu-2.png"
# Title, artist, then the track lines; the separator is passed over.
xdotool key --delay 50 Down Down Down Down Down Return
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
  fail "track 3 was not heard; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
e2e_stop_recording

# --- the tool tip, with the pointer resting on the icon
xdotool mousemove 10 10
xdotool mousemove "$icon_x" "$icon_y"
tip_window() {
  plugin_window '[ "$w" -gt 100 ] && [ "$h" -lt 100 ]'
}
e2e_wait_for '[ -n "$(tip_window)" ]' 10 || fail "no tool tip on the icon"
e2e_wait_steady "$E2E_WORK/xfce-tooltip.png" "$(desktop_window_geometry "$(tip_window)")" 5 ||
  fail "the tool tip's picture did not settle"

# what the tool tip shows: xfce's host shows the item's Title, as plain text,
# when the tool tip has no title of its own
item=$(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
  org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
  string:RegisteredStatusNotifierItems | grep -o 'org.kde.StatusNotifierItem-[0-9-]*' | head -n 1)
title=$(dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
  org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:Title |
  sed -n 's/.*string "\(.*\)"$/\1/p')
[ "$title" = "Tom & Jerry —  3  -  Track:  3  -  00:30 — Playing" ] || fail "the item's Title is $title"

# --- a left click: the panel in the corner of the work area, no task button.
# Under a window manager the panel's window is framed: it is found by its class.
panel_window() {
  xdotool search --onlyvisible --classname sonavel 2>/dev/null | while read -r id; do
    [ "$(xprop -id "$id" WM_NAME)" != 'WM_NAME(STRING) = "Tembra"' ] && echo "$id"
  done | head -n 1
}
xdotool click 1
e2e_wait_for '[ -n "$(panel_window)" ]' 10 || fail "no panel after a left click on the icon"
win_id=$(panel_window)
e2e_check_panel_in_corner "$win_id"
states=$(xprop -id "$win_id" _NET_WM_STATE)
[[ $states == *_NET_WM_STATE_SKIP_TASKBAR* && $states == *_NET_WM_STATE_SKIP_PAGER* ]] ||
  fail "the panel's window state is: $states"
e2e_atspi_click image "Compact disc"
e2e_wait_for '[ -z "$(panel_window)" ]' 5 || fail "a click on the panel's picture did not close it"

# --- "Stop Playing", the menu's last line, ends the program with status 0
open_host_menu "$E2E_WORK/xfce-menu-3.png"
xdotool key --delay 50 Up Return
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"
echo "xfce4-panel: passed"
