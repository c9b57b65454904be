#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon on GNOME Shell with the AppIndicator extension (Ubuntu's tray):
# gnome-shell headless on Wayland with a virtual monitor, on a private session
# bus and a private system bus, with a private home; the program as in a GNOME
# session, through the shell's XWayland. Started while the extension is off,
# the program says in one line that no tray is there and plays; once the
# extension is turned on, its item is registered with the extension's watcher; the exported menu holds the disc's
# lines and track 3 picked there is heard; the panel, opened as the
# extension's double click does (the item's Activate), stands in the corner of
# the area the top bar leaves free, the bottom of the screen, not the bar's
# height above it, as the progress window does and, without a disc, the
# notice; MPRIS Next goes round from the last track to track 1; "Stop
# Playing" ends the program with status 0. Without GNOME Shell or the
# extension, or where the shell cannot start, the test says so and is skipped.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

skip() {
  echo "SKIP: $*"
  exit 77
}
extension=ubuntu-appindicators@ubuntu.com
command -v gnome-shell >/dev/null || skip "GNOME Shell is not installed"
[ -d "/usr/share/gnome-shell/extensions/$extension" ] ||
  skip "GNOME Shell's AppIndicator extension is not installed"

# The shell's own home, settings and runtime folder, before its buses start.
export HOME="$E2E_WORK/home" XDG_DATA_HOME="$E2E_WORK/data"
mkdir -p "$HOME" "$XDG_DATA_HOME"
export GSETTINGS_BACKEND=keyfile
gsettings set org.gnome.shell enabled-extensions "[]"
gsettings set org.gnome.shell disable-user-extensions false

# The shell asks the system bus (logind): a private one will do.
e2e_start_bus "$E2E_WORK/system-bus-address" "$E2E_WORK/system-bus.log" "system bus"
export DBUS_SYSTEM_BUS_ADDRESS=$E2E_BUS_ADDRESS
e2e_start_session_bus

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
gnome-shell --headless --wayland --virtual-monitor 1280x800 >"$E2E_WORK/gnome-shell.log" 2>&1 &
shell_pid=$!
E2E_PIDS+=("$shell_pid")

watcher_has_host() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered | grep -q 'boolean true'
}
# The shell's XWayland: its display and its authority file.
xwayland() {
  local pid
  pid=$(pgrep -P "$shell_pid" -x Xwayland) || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | awk '
    /^:[0-9]+$/ {display = $0} previous == "-auth" {auth = $0} {previous = $0}
    END {if (display != "" && auth != "") print display, auth; else exit 1}'
}
if ! e2e_wait_for xwayland 40; then
  kill -0 "$shell_pid" 2>/dev/null || skip "GNOME Shell does not start here: $(tail -n 3 "$E2E_WORK/gnome-shell.log" | tr '\n' ' ')"
  fail "GNOME Shell runs, but its XWayland did not come up"
fi
read -r DISPLAY XAUTHORITY <<<"$(xwayland)"
export DISPLAY XAUTHORITY WAYLAND_DISPLAY=wayland-0

# --- without the extension: one line on stderr, and the disc plays
disc=$(e2e_make_disc --title "Tom & Jerry" three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_watch_windows
e2e_start_recording "$E2E_WORK/heard.wav"
e2e_start_program "$disc"
registered_item() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -o "org.kde.StatusNotifierItem-$E2E_PID-[0-9]*"
}
e2e_wait_for 'grep -q "no notification area (system tray) is running" "$E2E_WORK/sonavel.log"' 10 ||
  fail "no line about the missing tray: $(cat "$E2E_WORK/sonavel.log")"
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 1 500 10 ||
  fail "track 1 was not heard without a tray; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"

# --- the extension turned on: the item registered with its watcher
gsettings set org.gnome.shell enabled-extensions "['$extension']"
e2e_wait_for watcher_has_host 20 || fail "the AppIndicator extension's watcher did not come up"
e2e_wait_for registered_item 20 || fail "the item is not registered with GNOME's watcher"
item="$(registered_item) /StatusNotifierItem"
# The tray was looked for every second meanwhile, and its absence told once.
[ "$(grep -c "no notification area" "$E2E_WORK/sonavel.log")" -eq 1 ] ||
  fail "the missing tray is told more than once: $(cat "$E2E_WORK/sonavel.log")"
# The progress window came and went in the corner of the free area.
e2e_wait_scan_done 0 10 ||
  fail "no progress window came and went in the corner of the free area; windows seen: $(e2e_window_placements | sort -u | tr '\n' ';')"

# --- the menu's lines, and track 3 picked there
e2e_wait_for '[ "$(sni menu "$item" | wc -l)" -eq 8 ]' 10 ||
  fail "the exported menu is: $(sni menu "$item" | tr '\n' ';')"
menu=$(sni menu "$item")
for line in "Tom & Jerry" " 3  -  Track:  3  -  00:30" "Stop Playing"; do
  grep -qF "$line" <<<"$menu" || fail "no line \"$line\" in the menu: $(tr '\n' ';' <<<"$menu")"
done
id_of() {
  awk -F '\t' -v label="$1" '$3 == label {print $1; exit}' <<<"$menu"
}
sni click "$item" "$(id_of " 3  -  Track:  3  -  00:30")" >/dev/null
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
  fail "track 3 was not heard; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"

# --- MPRIS Next on the last track: round to track 1
e2e_wait_for '[ "$(player metadata xesam:trackNumber)" = 3 ]' 10 ||
  fail "the desktop's media control does not see track 3: $(player metadata xesam:trackNumber)"
player next
e2e_wait_for '[ "$(player metadata xesam:trackNumber)" = 1 ]' 10 ||
  fail "Next on the last track went to track $(player metadata xesam:trackNumber), not 1"
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 1 500 10 ||
  fail "track 1 was not heard after Next; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
e2e_stop_recording

# --- the panel in the corner of the area the top bar leaves free
panel_window() {
  xdotool search --onlyvisible --classname sonavel 2>/dev/null | while read -r id; do
    [ "$(xprop -id "$id" WM_NAME)" != 'WM_NAME(STRING) = "Tembra"' ] && echo "$id"
  done | head -n 1
}
read -r area_x area_y area_w area_h <<<"$(xprop -root _NET_WORKAREA |
  sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')"
[ -n "$area_h" ] || fail "the shell's XWayland tells no work area"
[ "$area_y" -gt 0 ] || fail "the shell's work area starts at the top ($area_x,$area_y): no top bar"
sni call "$item" Activate >/dev/null
e2e_wait_for '[ -n "$(panel_window)" ]' 10 || fail "no panel after the item's Activate"
read -r win_x win_y win_w win_h <<<"$(desktop_window_geometry "$(panel_window)")"
[ $((win_x + win_w)) -eq $((area_x + area_w)) ] && [ $((win_y + win_h)) -eq $((area_y + area_h)) ] ||
  fail "the panel is at $win_x,$win_y ${win_w}x$win_h, not in the corner of the work area $area_x,$area_y ${area_w}x$area_h"

# --- "Stop Playing" ends the program with status 0
sni click "$item" "$(id_of "Stop Playing")" >/dev/null
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"

# --- no disc: the notice in the corner of the free area, then the end
e2e_start_program /nonexistent/disc.cue
e2e_wait_for '[ -n "$(panel_window)" ]' 10 || fail "no notice without a disc"
read -r win_x win_y win_w win_h <<<"$(desktop_window_geometry "$(panel_window)")"
[ $((win_x + win_w)) -eq $((area_x + area_w)) ] && [ $((win_y + win_h)) -eq $((area_y + area_h)) ] ||
  fail "the notice is at $win_x,$win_y ${win_w}x$win_h, not in the corner of the work area $area_x,$area_y ${area_w}x$area_h"
e2e_wait_ended "$E2E_PID" 30 || fail "the program did not end after its notice"
wait "$E2E_PID" || fail "the program ended with status $? after its notice"
echo "GNOME Shell with the AppIndicator extension: passed (work area $area_x,$area_y ${area_w}x$area_h)"
