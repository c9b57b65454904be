#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon on waybar's tray (a StatusNotifierItem host that draws the menu
# with libdbusmenu-gtk) under sway, headless, the program running through
# XWayland. The icon appears; the host's menu shows the disc's lines, read from
# waybar's menu on the accessibility bus; track 3 clicked there is heard as
# track 3; the tool tip, whose text waybar takes as markup (and shows empty
# when that is broken), shows the disc's title with its "&"; the panel opens
# in the corner of the area the bar leaves free (XWayland has no work area:
# the compositor is asked), an override-redirect window that no task bar
# lists; "Stop Playing" clicked there ends the program with status 0.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

# sway will not run as root: the compositor and the bar run as the system's
# unprivileged user nobody, so that the test adds no user to the machine. The
# program, the bus and the recorder stay with the test's user; the bus lets
# both in.
desktop_user=nobody
as_desktop_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_desktop_user=(setpriv --reuid="$desktop_user" --regid="$(id -g "$desktop_user")" --clear-groups --)
fi

# The desktop's home, settings and runtime folder, the user's own.
desktop=$E2E_WORK/desktop
export HOME="$desktop/home" XDG_CONFIG_HOME="$desktop/config" XDG_RUNTIME_DIR="$desktop/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# XWayland lets in only the user who runs it: the test's user is let in too.
cat >"$XDG_CONFIG_HOME/sway/config" <<EOF
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland enable
exec sh -c 'xhost +si:localuser:$(id -un) >/dev/null && echo "\$DISPLAY" >"$desktop/x-display"'
EOF
# One bar at the bottom holding the tray alone, drawn plain so that the icon
# can be told from it.
cat >"$XDG_CONFIG_HOME/waybar/config" <<'EOF'
{
  "position": "bottom",
  "height": 30,
  "modules-right": ["tray"],
  "tray": { "icon-size": 20, "spacing": 4 }
}
EOF
cat >"$XDG_CONFIG_HOME/waybar/style.css" <<'EOF'
* { font-family: "DejaVu Sans"; font-size: 13px; }
window#waybar { background-color: #202020; color: #ffffff; }
EOF
if [ ${#as_desktop_user[@]} -gt 0 ]; then
  chmod 711 "$E2E_WORK"
  chown -R "$desktop_user:" "$desktop"
fi

# The session bus, open to the desktop's user and the test's.
cat >"$E2E_WORK/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$desktop/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$E2E_WORK/bus.conf" --nofork --print-address=3 \
  3>"$E2E_WORK/bus-address" 2>"$E2E_WORK/dbus.log" &
E2E_PIDS+=("$!")
e2e_wait_for '[ -s "$E2E_WORK/bus-address" ]' 10 || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_WORK/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus, the desktop user's, on which waybar shows its menu
# to screen readers (its tool tips it does not); it is read there as that user.
"${as_desktop_user[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately \
  >"$E2E_WORK/at-spi.log" 2>&1 &
E2E_PIDS+=("$!")
host_tree() {
  "${as_desktop_user[@]}" timeout 20 /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" \
    tree waybar
}
# The program's windows are on the same bus, and read there the same way.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
program_extents() {
  "${as_desktop_user[@]}" timeout 20 /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" \
    extents sonavel "$@"
}

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_desktop_user[@]}" sway --config "$XDG_CONFIG_HOME/sway/config" \
  >"$E2E_WORK/sway.log" 2>&1 &
E2E_PIDS+=("$!")
wayland_socket() {
  find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | sed -n 1p | grep .
}
sway_socket() {
  find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | sed -n 1p | grep .
}
e2e_wait_for 'wayland_socket && sway_socket && [ -s "$desktop/x-display" ]' 20 ||
  fail "sway did not start"
WAYLAND_DISPLAY=$(wayland_socket) SWAYSOCK=$(sway_socket) DISPLAY=$(cat "$desktop/x-display")
export WAYLAND_DISPLAY SWAYSOCK DISPLAY

"${as_desktop_user[@]}" waybar --config "$XDG_CONFIG_HOME/waybar/config" \
  --style "$XDG_CONFIG_HOME/waybar/style.css" >"$E2E_WORK/waybar.log" 2>&1 &
E2E_PIDS+=("$!")
# The area the bar leaves free, as sway lays out its windows: "x y width height".
free_area() {
  swaymsg -t get_workspaces | /usr/bin/python3 -c '
import json, sys
rect = json.load(sys.stdin)[0]["rect"]
print(rect["x"], rect["y"], rect["width"], rect["height"])'
}
e2e_wait_for '[ "$(free_area)" = "0 0 1280 770" ]' 20 ||
  fail "waybar took no room at the bottom; sway's free area is $(free_area)"
e2e_wait_for e2e_sni_watcher_up 20 || fail "waybar's tray did not start"

# A pointer for the headless seat; sway moves and presses it.
"$SONAVEL_VIRTUAL_POINTER" >"$E2E_WORK/pointer.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for 'grep -q ready "$E2E_WORK/pointer.log"' 10 || fail "no pointer for the seat"
pointer_at() {
  swaymsg -q seat - cursor set "$1" "$2"
}
click_at() {
  pointer_at "$1" "$2"
  swaymsg -q seat - cursor press "button$3"
  swaymsg -q seat - cursor release "button$3"
}

# The compositor's picture of the screen, or of a part "x y width height" of it.
screenshot() {
  if [ -n "${2:-}" ]; then
    read -r gx gy gw gh <<<"$2"
    grim -g "$gx,$gy ${gw}x$gh" "$1"
  else
    grim "$1"
  fi
}
# Where the bar is: sway leaves the screen above it free (checked above).
bar_x=0 bar_y=770
# The desktop's own colour, where no window is, and the bar's: what the host
# shows over them is told from them.
screenshot "$E2E_WORK/desktop-empty.png"
desktop_colour=$(convert "$E2E_WORK/desktop-empty.png" -format '%[pixel:p{640,400}]' info:)
bar_colour=$(convert "$E2E_WORK/desktop-empty.png" -format "%[pixel:p{640,$((bar_y + 15))}]" info:)

disc=$(e2e_make_disc --title "Tom & Jerry" three 30000 30000 30000)
tones="${disc%.cue}.tones"
e2e_start_program "$disc"

# "x y w h" of waybar's element of role $1 named $2, read on the accessibility
# bus. A Wayland client knows only its own surface, so this is within the
# surface that shows it (the bar, or the menu).
host_extents() {
  "${as_desktop_user[@]}" timeout 20 /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" \
    extents waybar "$@" 2>/dev/null
}

# --- the icon: the tray's item, found on the accessibility bus, and the
# program's icon drawn there; "x y w h" on the screen
icon_rect() {
  local box x y w h
  box=$(host_extents icon "") || return 1
  read -r x y w h <<<"$box"
  screenshot "$E2E_WORK/icon.png" "$((bar_x + x)) $((bar_y + y)) $w $h" &&
    e2e_shows_program_icon "$E2E_WORK/icon.png" 20 &&
    echo "$((bar_x + x)) $((bar_y + y)) $w $h"
}
e2e_wait_for icon_rect 20 || fail "no icon in waybar's tray"
read -r ix iy iw ih <<<"$(icon_rect)"
icon_x=$((ix + iw / 2)) icon_y=$((iy + ih / 2))

# What the host shows over the desktop and the bar: its menu or its tool tip,
# "x y w h" at least $1 pixels high, found as what is neither the desktop's
# colour nor the bar's, the icon and the pointer (which is drawn) left out at
# their two resting places.
pointer_away() {
  pointer_at 5 5
}
host_shows() {
  screenshot "$E2E_WORK/screen-now.png" || return 1
  convert "$E2E_WORK/screen-now.png" -fill "$desktop_colour" -opaque "$bar_colour" \
    -draw "rectangle 0,0 40,40" -draw "rectangle $((ix - 4)),$((iy - 4)) $((ix + iw + 24)),$((iy + ih + 24))" \
    -trim -format '%X %Y %w %h' info: 2>/dev/null |
    awk -v min="$1" '$4 >= min { print $1 + 0, $2 + 0, $3, $4 }' | grep .
}
# The lines of text in the picture $2 of the menu, "top bottom" each, from the
# top, the menu's place "x y w h" being $1 (dark text on a light menu; the
# separators are light lines).
menu_text_rows() {
  convert "$2" -colorspace gray -negate -threshold 50% -scale '1x!' -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 { print $2, $4 }' |
    awk -v top="$(cut -d' ' -f2 <<<"$1")" '
      BEGIN { start = -1 }
      $2 > 4 { if (start < 0) start = $1; end = $1; next }
      start >= 0 { if (end - start >= 4) print top + start, top + end; start = -1 }
      END { if (start >= 0 && end - start >= 4) print top + start, top + end }'
}
# Whether the host's menu is open: a menu of its lines on the accessibility
# bus, and what the host shows above the bar as large as that menu, give or
# take its frame.
host_menu_open() {
  local box menu_w menu_h shown_w shown_h
  box=$(host_extents menu "") || return 1
  read -r _ _ menu_w menu_h <<<"$box"
  box=$(host_shows 100) || return 1
  read -r _ _ shown_w shown_h <<<"$box"
  [ $((shown_w - menu_w)) -ge 0 ] && [ $((shown_w - menu_w)) -le 8 ] &&
    [ $((shown_h - menu_h)) -ge 0 ] && [ $((shown_h - menu_h)) -le 8 ]
}
# Whether the host shows no menu: none on the accessibility bus, nothing above the bar.
host_menu_closed() {
  ! host_extents menu "" >/dev/null && ! host_shows 100 >/dev/null
}
# Right-clicks the icon until the host's menu shows (the bar may still be
# fetching the menu when the first click comes); leaves its place in mx my mw
# mh, its picture in $1 and its lines' rows in menu_rows.
open_host_menu() {
  pointer_at "$icon_x" "$icon_y"
  for _ in 1 2 3 4 5; do
    click_at "$icon_x" "$icon_y" 3
    e2e_wait_for host_menu_open 3 && break
  done
  host_menu_open || fail "no menu after five right clicks on the icon"
  read -r mx my mw mh <<<"$(host_shows 100)"
  e2e_wait_for "screenshot '$1' '$mx $my $mw $mh' && screenshot '$1.next.png' '$mx $my $mw $mh' &&
    images_alike '$1' '$1.next.png'" 5 || fail "the menu's picture did not settle"
  rm -f "$1.next.png"
  menu_rows=$(menu_text_rows "$mx $my $mw $mh" "$1")
}
# Clicks the menu's line named $1, found on the accessibility bus: its place
# in the menu, in the menu as it shows on the screen, inside its frame.
click_menu_item() {
  local box menu_x menu_y menu_w menu_h item_x item_y item_w item_h
  box=$(host_extents menu "") || fail "no menu on the accessibility bus"
  read -r menu_x menu_y menu_w menu_h <<<"$box"
  box=$(host_extents "menu item" "$1") || fail "the menu has no line $1"
  read -r item_x item_y item_w item_h <<<"$box"
  click_at $((mx + (mw - menu_w) / 2 + item_x - menu_x + item_w / 2)) \
    $((my + (mh - menu_h) / 2 + item_y - menu_y + item_h / 2)) 1
  e2e_wait_for host_menu_closed 5 || fail "the menu stayed open after a click on $1"
}

# --- the menu's lines, as waybar shows them to a screen reader, and as many
# lines of text in its picture; they are clicked where the reader finds them
open_host_menu "$E2E_WORK/waybar-menu.png"
expected=$(printf '%s\n' "menu item|Tom & Jerry" "menu item|Artist" "separator|" \
  "menu item| 1  -  Track:  1  -  00:30" "menu item| 2  -  Track:  2  -  00:30" \
  "menu item| 3  -  Track:  3  -  00:30" "separator|" "menu item|Stop Playing")
lines=$(host_tree | awk -F'|' '$2 == "menu item" || $2 == "separator" { print $2 "|" $3 }')
[ "$lines" = "$expected" ] || fail "the host's menu reads:
$lines"
[ "$(wc -l <<<"$menu_rows")" -eq 6 ] ||
  fail "the menu at $mx,$my ${mw}x$mh has these lines of text: $(tr '\n' ';' <<<"$menu_rows")"
# A click away from the menu closes it.
click_at 5 5 1
e2e_wait_for host_menu_closed 5 || fail "the menu stayed open"

# --- track 3 clicked in the host's menu is heard
e2e_start_recording "$E2E_WORK/heard.wav"
open_host_menu "$E2E_WORK/waybar-menu-2.png"
click_menu_item " 3  -  Track:  3  -  00:30"
e2e_wait_hearing "$E2E_WORK/heard.wav" "$tones" 3 500 10 ||
  fail "track 3 was not heard; heard: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "$tones" | tr '\n' ';')"
e2e_stop_recording

# --- the tool tip shows: waybar takes its text as markup, and shows nothing
# when that markup is broken
pointer_away
e2e_wait_for '! host_shows 10' 5 || fail "something shows above the bar: $(host_shows 10)"
pointer_at "$icon_x" "$icon_y"
e2e_wait_for 'host_shows 10' 10 || fail "no tool tip on the icon"
read -r tx ty tw th <<<"$(host_shows 10)"
# It stands over the icon, above the bar.
[ "$tx" -le "$icon_x" ] && [ $((tx + tw + 20)) -ge "$icon_x" ] ||
  fail "the tool tip at $tx,$ty ${tw}x$th is not over the icon at $icon_x"
# Text inside: the tool tip's inside is not of one colour.
has_text() {
  local spread
  spread=$(convert "$1" -shave 4x4 -colorspace gray -format '%[fx:int(1000 * standard_deviation)]' info:)
  [ "$spread" -gt 50 ]
}
e2e_wait_for "screenshot '$E2E_WORK/waybar-tooltip.png' '$tx $ty $tw $th' &&
  has_text '$E2E_WORK/waybar-tooltip.png'" 5 || fail "the tool tip at $tx,$ty ${tw}x$th shows no text"
[ "$tw" -gt 100 ] || fail "the tool tip is ${tw}x$th, too small for the disc's title"
pointer_away

# --- a left click: the panel in the corner of the area the bar leaves free
panel_window() {
  xwininfo -root -tree | awk '/"sonavel": \("sonavel"/ && $0 !~ /"Tembra"/ { print $1 }' |
    while read -r id; do
      if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then echo "$id"; fi
    done | sed -n 1p
}
click_at "$icon_x" "$icon_y" 1
e2e_wait_for '[ -n "$(panel_window)" ]' 10 || fail "no panel after a left click on the icon"
win_id=$(panel_window)
read -r win_x win_y win_w win_h <<<"$(desktop_window_geometry "$win_id")"
read -r area_x area_y area_w area_h <<<"$(free_area)"
[ $((win_x + win_w)) -eq $((area_x + area_w)) ] && [ $((win_y + win_h)) -eq $((area_y + area_h)) ] ||
  fail "the panel is at $win_x,$win_y ${win_w}x$win_h, not in the corner of the free area $area_x,$area_y ${area_w}x$area_h"
# No task bar lists it: it bypasses the window manager, and says it would skip
# the task bar where one manages it.
xwininfo -id "$win_id" | grep -q "Override Redirect State: yes" ||
  fail "the panel is managed by the window manager"
states=$(xprop -id "$win_id" _NET_WM_STATE)
[[ $states == *_NET_WM_STATE_SKIP_TASKBAR* ]] || fail "the panel's window state is: $states"
screenshot "$E2E_WORK/waybar-panel.png"
# A click on the panel's picture, found on the accessibility bus, closes it.
e2e_wait_for 'program_extents image "Compact disc"' 10 ||
  fail "the panel's picture is not on the accessibility bus"
read -r picture_x picture_y picture_w picture_h <<<"$(program_extents image "Compact disc")"
click_at $((picture_x + picture_w / 2)) $((picture_y + picture_h / 2)) 1
e2e_wait_for '[ -z "$(panel_window)" ]' 5 || fail "a click on the panel's picture did not close it"

# --- "Stop Playing", the menu's last line, ends the program with status 0
open_host_menu "$E2E_WORK/waybar-menu-3.png"
click_menu_item "Stop Playing"
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on \"Stop Playing\""
wait "$E2E_PID" || fail "the program ended with status $?"
echo "waybar on sway: passed"
