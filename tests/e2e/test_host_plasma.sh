#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon on KDE Plasma 5 (X11): Xvfb with kwin_x11, kded5 (whose module is
# the StatusNotifierWatcher) and plasmashell with its default panel, on a
# private session bus and with a private home. The item registers with the
# watcher and the panel's system tray; the exported menu holds the disc's
# lines and track 3 picked there is heard. With Plasma's panel at the bottom,
# at the top and at the left (moved with org.kde.PlasmaShell.evaluateScript),
# the progress window, the panel (opened by the item's Activate, Plasma's left
# click) and the no-disc notice each meet the corner of the area Plasma's
# panel leaves free, and "Stop Playing" ends the program with status 0.
# Without Plasma, or where it cannot start, the test says so and is skipped.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

skip() {
  echo "SKIP: $*"
  exit 77
}
for program in kwin_x11 kded5 plasmashell; do
  command -v "$program" >/dev/null || skip "KDE Plasma is not installed (no $program)"
done
[ -d /usr/share/plasma/shells/org.kde.plasma.desktop ] ||
  skip "KDE Plasma's desktop shell (plasma-desktop) is not installed"

export HOME="$E2E_WORK/home" XDG_DATA_HOME="$E2E_WORK/data"
mkdir -p "$HOME" "$XDG_DATA_HOME"
desktop_start --no-tray || fail "no desktop"
e2e_start_session_bus
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
kwin_x11 >"$E2E_WORK/kwin.log" 2>&1 &
E2E_PIDS+=("$!")
kded5 >"$E2E_WORK/kded.log" 2>&1 &
E2E_PIDS+=("$!")
plasmashell >"$E2E_WORK/plasmashell.log" 2>&1 &
plasma_pid=$!
E2E_PIDS+=("$plasma_pid")

# The watcher is a kded module that Plasma's session loads in its second
# phase; without the session it is loaded here.
on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q true
}
watcher_has_host() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered | grep -q 'boolean true'
}
if ! e2e_wait_for "on_bus org.kde.kded5 && on_bus org.kde.plasmashell" 40; then
  kill -0 "$plasma_pid" 2>/dev/null || skip "Plasma does not start here: $(tail -n 3 "$E2E_WORK/plasmashell.log" | tr '\n' ' ')"
  fail "Plasma runs, but kded5 or plasmashell is not on the bus"
fi
dbus-send --session --print-reply --dest=org.kde.kded5 /kded org.kde.kded5.loadModule \
  string:statusnotifierwatcher >/dev/null
e2e_wait_for watcher_has_host 20 || fail "Plasma's system tray did not register with the watcher"

# "x y width height" of the work area, once kwin tells one.
work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null |
    sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p' | grep .
}
# Whether Plasma's panel takes the edge $1 of the screen (1280 x 800).
panel_at() {
  local x y w h
  read -r x y w h <<<"$(work_area)" || return 1
  case $1 in
    bottom) [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -eq 1280 ] && [ "$h" -lt 800 ] ;;
    top) [ "$x" -eq 0 ] && [ "$y" -gt 0 ] && [ "$w" -eq 1280 ] && [ $((y + h)) -eq 800 ] ;;
    left) [ "$x" -gt 0 ] && [ "$y" -eq 0 ] && [ $((x + w)) -eq 1280 ] && [ "$h" -eq 800 ] ;;
  esac
}
e2e_wait_for "panel_at bottom" 20 || fail "Plasma's panel is not at the bottom: $(work_area)"

registered_item() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -o "org.kde.StatusNotifierItem-$E2E_PID-[0-9]*"
}
# The program's shown window other than its hidden main window: the panel or
# the notice.
shown_window() {
  xdotool search --onlyvisible --classname sonavel 2>/dev/null | while read -r id; do
    [ "$(xprop -id "$id" WM_NAME)" != 'WM_NAME(STRING) = "Tembra"' ] && echo "$id"
  done | head -n 1
}
# Fails unless the window shown ($1 names it) meets the work area's corner.
check_corner() {
  local area_x area_y area_w area_h win_x win_y win_w win_h
  read -r area_x area_y area_w area_h <<<"$(work_area)"
  read -r win_x win_y win_w win_h <<<"$(desktop_window_geometry "$(shown_window)")"
  [ $((win_x + win_w)) -eq $((area_x + area_w)) ] && [ $((win_y + win_h)) -eq $((area_y + area_h)) ] ||
    fail "$1 is at $win_x,$win_y ${win_w}x$win_h, not in the corner of the work area $area_x,$area_y ${area_w}x$area_h"
}

disc=$(e2e_make_disc three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_watch_windows
for location in bottom top left; do
  dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell \
    org.kde.PlasmaShell.evaluateScript "string:panels()[0].location = '$location'" >/dev/null
  e2e_wait_for "panel_at $location" 20 || fail "Plasma's panel did not move to the $location: $(work_area)"

  # --- the progress window, and the icon
  scans=$(e2e_scans_done)
  [ "$location" != bottom ] || e2e_start_recording "$E2E_WORK/heard.wav"
  e2e_start_program "$disc"
  e2e_wait_for registered_item 20 || fail "panel at the $location: the item did not register"
  item="$(registered_item) /StatusNotifierItem"
  e2e_wait_scan_done "$scans" 10 ||
    fail "panel at the $location: no progress window in the corner of the free area; windows seen: $(e2e_window_placements | sort -u | tr '\n' ';')"

  # --- the menu's lines and track 3, once
  e2e_wait_for '[ "$(sni menu "$item" | wc -l)" -eq 8 ]' 10 ||
    fail "the exported menu is: $(sni menu "$item" | tr '\n' ';')"
  menu=$(sni menu "$item")
  id_of() {
    awk -F '\t' -v label="$1" '$3 == label {print $1; exit}' <<<"$menu"
  }
  if [ "$location" = bottom ]; then
    sni click "$item" "$(id_of " 3  -  Track:  3  -  00:30")" >/dev/null
    e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
      fail "track 3 was not heard; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
    e2e_stop_recording
  fi

  # --- the panel, as Plasma's left click opens it; a click on it closes it
  sni call "$item" Activate >/dev/null
  e2e_wait_for '[ -n "$(shown_window)" ]' 10 || fail "panel at the $location: no panel after Activate"
  check_corner "with Plasma's panel at the $location, the player panel"
  read -r win_x win_y _ _ <<<"$(desktop_window_geometry "$(shown_window)")"
  xdotool mousemove $((win_x + 4)) $((win_y + 4)) click 1
  e2e_wait_for '[ -z "$(shown_window)" ]' 5 || fail "a click on the player panel did not close it"

  # --- "Stop Playing"
  sni click "$item" "$(id_of "Stop Playing")" >/dev/null
  e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on \"Stop Playing\""
  wait "$E2E_PID" || fail "the program ended with status $?"

  # --- no disc: the notice, then the end
  e2e_start_program /nonexistent/disc.cue
  e2e_wait_for '[ -n "$(shown_window)" ]' 10 || fail "panel at the $location: no notice without a disc"
  check_corner "with Plasma's panel at the $location, the notice"
  e2e_wait_ended "$E2E_PID" 30 || fail "the program did not end after its notice"
  wait "$E2E_PID" || fail "the program ended with status $? after its notice"
done
echo "KDE Plasma: passed (its panel at the bottom, the top and the left)"
