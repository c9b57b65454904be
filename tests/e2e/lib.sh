# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the desktop tests: a private X desktop with a tray host, the built
# program, and the steps and checks made on it from outside. Every step waits
# on something it can see (a window, a picture, a tone in the recording, a
# process gone), up to a bound, and never for a fixed time.
set -euo pipefail

E2E_SOURCE_DIR=${SONAVEL_SOURCE_DIR:?}
# shellcheck source=../../scripts/desktop-session.sh
source "$E2E_SOURCE_DIR/scripts/desktop-session.sh"

E2E_WORK=$(mktemp -d /tmp/sonavel-e2e.XXXXXX)
E2E_PIDS=()
export XDG_CONFIG_HOME="$E2E_WORK/config"
export XDG_CACHE_HOME="$E2E_WORK/cache"
export SONAVEL_REGISTRY_DIR="$E2E_WORK/registry"
export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No session bus unless a test starts its own: a desktop's tray host on the
# bus the tests were run from would take the icon away from the test's tray.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_WORK/no-session-bus"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$E2E_SOURCE_DIR/scripts/lsan.supp}

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  desktop_stop
  if [ -n "${E2E_ARTIFACTS:-}" ]; then
    mkdir -p "$E2E_ARTIFACTS"
    cp "$E2E_WORK"/*.png "$E2E_WORK"/*.log "$E2E_ARTIFACTS"/ 2>/dev/null || true
  fi
  # A service that the session bus started (xfconfd) may still be writing its
  # settings as its bus goes: the folder is removed once it is left alone.
  e2e_wait_for "rm -rf '$E2E_WORK'" 10 || rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$E2E_WORK"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# Fails unless the private sound server that scripts/run-tests starts is there.
e2e_require_sound_server() {
  [ -n "${PULSE_SERVER:-}" ] || fail "no sound server: run through scripts/run-tests"
}

# Waits up to $2 seconds (default 10) for the command $1 to succeed, trying it
# every $3 seconds (default a tenth).
e2e_wait_for() {
  local timeout=${2:-10} interval=${3:-0.1}
  local deadline=$(($(date +%s%N) + timeout * 1000000000))
  while true; do
    if eval "$1" >/dev/null 2>&1; then
      return 0
    fi
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep "$interval"
  done
}

# --- a session bus and a StatusNotifierItem host of the test's own

# Starts a private bus with the session bus's settings, its address written to
# $1 and its log to $2, and sets E2E_BUS_ADDRESS to it; $3 names it if it does
# not start.
e2e_start_bus() {
  dbus-daemon --session --nofork --print-address=3 3>"$1" 2>"$2" &
  E2E_PIDS+=("$!")
  e2e_wait_for "[ -s '$1' ]" 10 || fail "the $3 did not start"
  E2E_BUS_ADDRESS=$(head -n 1 "$1")
}

# Starts a private session bus and points the programs started from here at it.
e2e_start_session_bus() {
  e2e_start_bus "$E2E_WORK/bus-address" "$E2E_WORK/dbus.log" "session bus"
  export DBUS_SESSION_BUS_ADDRESS=$E2E_BUS_ADDRESS
}

# Whether a StatusNotifierItem watcher (a tray host's) owns its name on the
# session bus.
e2e_sni_watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher | grep -q true
}

# The tests' host, run by Debian's Python, which has the GObject bindings.
sni() {
  /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/sni_host.py" "$@"
}

# Starts the watcher and host on the session bus and waits until it is up.
e2e_start_sni_host() {
  : >"$E2E_WORK/sni-items"
  sni serve "$E2E_WORK/sni-items" >"$E2E_WORK/sni-host.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 'grep -q ready "$E2E_WORK/sni-host.log"' 10 || fail "the tray host did not start"
}

# The first item registered with the host ("service path"), if any.
e2e_sni_item() {
  local item
  item=$(head -n 1 "$E2E_WORK/sni-items" 2>/dev/null)
  [ -n "$item" ] && echo "$item"
}

# --- the program and its disc

# Makes a disc image: e2e_make_disc [--title TITLE] NAME LENGTH_MS...
e2e_make_disc() {
  local args=()
  if [ "$1" = --title ]; then
    args+=(--title "$2")
    shift 2
  fi
  local name=$1
  shift
  for ms in "$@"; do args+=(--track-ms "$ms"); done
  "$SONAVEL_MAKE_DISC_IMAGE" --out "$E2E_WORK/$name.cue" "${args[@]}" >/dev/null
  echo "$E2E_WORK/$name.cue"
}

# Starts the program in the background with SONAVEL_CDROM=$1; sets E2E_PID.
e2e_start_program() {
  SONAVEL_CDROM=$1 "$SONAVEL_BINARY" >"$E2E_WORK/sonavel.log" 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

# Starts the program on disc $1 with the windows watched, and waits up to $2
# seconds (default 10) for its icon in the tray and then for its disc scan.
e2e_start_program_in_tray() {
  e2e_watch_windows
  e2e_start_program "$1"
  e2e_wait_for e2e_tray_icon "${2:-10}" || fail "no icon in the tray"
  e2e_wait_scan_done 0 "${2:-10}" || fail "the disc scan did not finish"
}

# --- the desktop's player controls (MPRIS), through playerctl

# Fails unless playerctl is installed.
e2e_require_playerctl() {
  command -v playerctl >/dev/null || fail "playerctl is not installed (scripts/install-deps test)"
}

# Runs playerctl on the program: player COMMAND ARGS...
player() {
  playerctl --player=sonavel "$@" 2>>"$E2E_WORK/playerctl.log"
}

# Whether `player $1...` prints exactly the last argument.
player_says() {
  local expected=${*: -1}
  [ "$(player "${@:1:$#-1}")" = "$expected" ]
}

# Waits up to $2 seconds for process $1, started by this test, to end.
e2e_wait_ended() {
  e2e_wait_for "! kill -0 $1" "$2"
}

# The value the catalogue holds for section $1 and key $2, read from its file.
e2e_catalogue_value() {
  sqlite3 "$XDG_CONFIG_HOME/sonavel/settings.sqlite3" \
    "SELECT value FROM setting WHERE application = 'TEMBRA' AND section = '$1' AND key = '$2'"
}

# --- the program's windows on this screen

# "width height" in pixels of the progress window as it shows at the logical
# 96 DPI that Qt uses on an X server with no Xft.dpi setting, its 2-pixel
# border included. The scan is told by this window coming and going: it is
# gone before a reader on the accessibility bus could look at it.
E2E_PROGRESS_WINDOW_SIZE="176 68"

# --- windows on the screen

# The program's icon window embedded in the tray host, if any.
e2e_tray_icon() {
  local panel
  panel=$(xdotool search --classname panel 2>/dev/null | head -n 1)
  [ -n "$panel" ] || return 1
  local icon
  icon=$(xwininfo -tree -id "$panel" | awk '/"sonavel"/ {print $1; exit}')
  [ -n "$icon" ] && echo "$icon"
}

# The program's visible top-level windows, one "id x y width height" a line.
e2e_visible_windows() {
  xwininfo -root -children | awk '/"sonavel"/ {print $1}' | while read -r id; do
    if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
      echo "$id $(desktop_window_geometry "$id")"
    fi
  done
}

# Waits up to $1 seconds for a window of the program to show; sets win_id,
# win_x, win_y, win_w, win_h to the first one.
e2e_wait_window() {
  e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' "$1" || return 1
  read -r win_id win_x win_y win_w win_h <<<"$(e2e_visible_windows | head -n 1)"
}

# Waits up to $1 seconds for every window of the program to be gone.
e2e_wait_no_window() {
  e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' "$1"
}

# "right bottom": where the work area's right and bottom edges stand, its own
# left and top offsets included (a panel at the top or the left moves them).
# _NET_WORKAREA when a desktop sets it, else the screen.
e2e_work_area() {
  local area
  area=$(xprop -root _NET_WORKAREA 2>/dev/null |
    sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '{print $1 + $3, $2 + $4}')
  if [ -z "$area" ]; then
    area=$(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  fi
  echo "$area"
}

# Fails unless the panel's window $1 stands in the lower-right corner of the
# work area that the desktop's window manager sets.
e2e_check_panel_in_corner() {
  local win_x win_y win_w win_h area_x area_y area_w area_h
  read -r win_x win_y win_w win_h <<<"$(desktop_window_geometry "$1")"
  read -r area_x area_y area_w area_h <<<"$(xprop -root _NET_WORKAREA |
    sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')"
  [ $((win_x + win_w)) -eq $((area_x + area_w)) ] && [ $((win_y + win_h)) -eq $((area_y + area_h)) ] ||
    fail "the panel is at $win_x,$win_y ${win_w}x$win_h, not in the corner of the work area $area_x,$area_y ${area_w}x$area_h"
}

# Watches the windows made on the screen from now on; the functions below
# read what it saw.
e2e_watch_windows() {
  xev -root -event substructure >"$E2E_WORK/xev.log" 2>&1 &
  E2E_PIDS+=("$!")
}

# Every "x y width height" a top-level window was configured or created with.
e2e_window_placements() {
  sed -n 's/.*window 0x[0-9a-f]*, (\(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\)), width \([0-9]*\), height \([0-9]*\).*/\1 \2 \3 \4/p' \
    "$E2E_WORK/xev.log"
}

# "x y width height" of the progress window in the work area's lower-right corner.
e2e_progress_window_placement() {
  local work_w work_h w h
  read -r work_w work_h <<<"$(e2e_work_area)"
  read -r w h <<<"$E2E_PROGRESS_WINDOW_SIZE"
  echo "$((work_w - w)) $((work_h - h)) $w $h"
}

# How many progress windows have come and gone: a disc scan shows one while it
# measures the tracks and closes it when the menu is written.
e2e_scans_done() {
  awk -v placement="$(e2e_progress_window_placement)" '
    match($0, /window 0x[0-9a-f]+, \(-?[0-9]+,-?[0-9]+\), width [0-9]+, height [0-9]+/) {
      split(substr($0, RSTART, RLENGTH), f, /[ ,()]+/)
      if (f[3] " " f[4] " " f[6] " " f[8] == placement) progress[f[2]] = 1
    }
    destroyed && match($0, /window 0x[0-9a-f]+/) {
      if (substr($0, RSTART + 7, RLENGTH - 7) in progress) done++
    }
    { destroyed = /^DestroyNotify/ }
    END { print done + 0 }' "$E2E_WORK/xev.log"
}

# Waits up to $2 seconds (default 10) for more than $1 scans to be done.
e2e_wait_scan_done() {
  e2e_wait_for "[ \"\$(e2e_scans_done)\" -gt $1 ]" "${2:-10}"
}

# --- pictures

# Saves the screen's rectangle "x y width height" ($2) to $1.
e2e_save_rect() {
  local x y w h
  read -r x y w h <<<"$2"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1"
}

# Saves the part of the screen at "x y width height" widened by $2 pixels on
# every side, kept on the screen.
save_region() {
  local file=$1 margin=$2 x y w h
  read -r x y w h <<<"$3"
  local left=$((x > margin ? x - margin : 0)) top=$((y > margin ? y - margin : 0))
  import -window root -crop "$((w + x - left + margin))x$((h + y - top + margin))+$left+$top" \
    +repage "$file"
}

# Whether two pictures are alike in every pixel.
images_alike() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]
}

# Waits up to $3 seconds for the rectangle $2 to look the same in two pictures
# taken one after the other: the window there has painted what it shows. The
# last picture is left in $1.
e2e_wait_steady() {
  local file=$1 rect=$2 timeout=$3
  local deadline=$(($(date +%s%N) + timeout * 1000000000))
  e2e_save_rect "$file" "$rect"
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    sleep 0.1
    e2e_save_rect "$file.next.png" "$rect"
    if images_alike "$file" "$file.next.png"; then
      rm -f "$file.next.png"
      return 0
    fi
    mv "$file.next.png" "$file"
  done
  return 1
}

# Whether the picture $1 shows the program's icon as a tray draws it at $2
# pixels: the icon drawn at the build (at that size, or scaled from 64) over
# the picture's own background (the colour of its top-left corner) is found in
# it, within a small error. A host's scaling stays well within it; the icon in
# other colours (a hue turned by half, say) does not.
e2e_shows_program_icon() {
  local picture=$1 size=$2 background icon reference=$E2E_WORK/program-icon-$2.png error
  icon=$SONAVEL_ICON_DIR/${size}x$size/sonavel.png
  [ -f "$icon" ] || icon=$SONAVEL_ICON_DIR/64x64/sonavel.png
  background=$(convert "$picture" -format '%[pixel:p{0,0}]' info:) || return 1
  convert -background "$background" "$icon" -flatten -resize "${size}x$size" "$reference" ||
    return 1
  error=$(compare -metric RMSE -subimage-search "$picture" "$reference" null: 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' | head -n 1)
  [ -n "$error" ] && awk -v error="$error" 'BEGIN { exit !(error < 0.04) }'
}

# --- sound

# Records the sound server's output into $1 until e2e_stop_recording, in small
# steps so that the file keeps up with what is heard.
e2e_start_recording() {
  parec -d out.monitor --latency-msec=20 --file-format=wav --format=s16le --rate=44100 \
    --channels=2 "$1" &
  E2E_RECORDER_PID=$!
  E2E_PIDS+=("$E2E_RECORDER_PID")
}

e2e_stop_recording() {
  kill "$E2E_RECORDER_PID" 2>/dev/null || true
  wait "$E2E_RECORDER_PID" 2>/dev/null || true
}

# The runs of tracks heard in a recording ("START END LABEL" lines), silence and
# stretches too short to tell dropped: e2e_tracks_heard WAV TONES
e2e_tracks_heard() {
  "$SONAVEL_TONE_TIMELINE" "$1" "$2" 50 | awk '$3 ~ /^[0-9]+$/ && $2 - $1 >= 200'
}

# The tracks heard in a recording, in order, each run once: "4 5 ".
e2e_heard() {
  e2e_tracks_heard "$1" "$2" | awk '{print $3}' | uniq | tr '\n' ' '
}

# Whether the last track heard in recording $1 (tones $2) matches the pattern
# $3 and has been heard for at least $4 ms.
e2e_hearing() {
  e2e_tracks_heard "$1" "$2" |
    awk -v track="^($3)\$" -v ms="$4" 'END { exit !(NR > 0 && $3 ~ track && $2 - $1 >= ms) }'
}

# Waits up to $5 seconds until e2e_hearing $1 $2 $3 $4. The whole recording is
# analysed at every try, so the tries are spaced to leave the program its share
# of the processors.
e2e_wait_hearing() {
  e2e_wait_for "e2e_hearing '$1' '$2' '$3' '$4'" "$5" 0.3
}

# Waits up to $3 seconds for the recording $1 to hold $2 ms of sound (silence
# included): 44100 frames of 4 bytes a second after the 44-byte header.
e2e_wait_recorded() {
  e2e_wait_for "[ \$(( (\$(stat -c %s '$1') - 44) / 4 * 1000 / 44100 )) -ge $2 ]" "$3"
}

# --- the tray icon, its menu and its panel

# Clicks button $1 on the middle of the program's tray icon.
click_icon() {
  local icon x y w h
  icon=$(e2e_tray_icon) || fail "no icon in the tray"
  read -r x y w h <<<"$(desktop_window_geometry "$icon")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$1"
}

# Puts the pointer in the screen's top-left corner, off every window of the
# program, so that no control is under it.
e2e_pointer_away() {
  xdotool mousemove 10 10
}

# Pops up the track menu with a right click on the icon and waits until it is
# painted, the pointer off it so that the keyboard chooses; sets mx my mw mh
# to its place and leaves its picture in $1.
open_menu() {
  click_icon 3
  e2e_wait_window 10 || fail "no menu after a right click"
  mx=$win_x my=$win_y mw=$win_w mh=$win_h
  e2e_pointer_away
  e2e_wait_steady "$1" "$mx $my $mw $mh" 5 || fail "the menu's picture did not settle"
}

# Presses the keys $@ in the open menu and waits until it is closed.
choose_in_menu() {
  xdotool key --delay 30 "$@"
  e2e_wait_no_window 5 || fail "the menu stayed open after the keys $*"
}

# Pops up the track menu and saves its picture to $1, then closes it.
save_menu_picture() {
  open_menu "$1"
  choose_in_menu Escape
}

# Plays track $1 from the track menu, its line chosen with the keyboard.
pick_track() {
  open_menu "$E2E_WORK/menu-for-pick.png"
  # Title, artist, then the track lines (separators are skipped). The pointer
  # has left the menu, and with it the highlight the menu opened with.
  # shellcheck disable=SC2046
  choose_in_menu $(for _ in $(seq 1 $(($1 + 2))); do echo Down; done) Return
}

# Opens the panel with a left click on the icon and waits for its first
# refresh; sets panel to its window and x y w h to its place.
open_panel() {
  click_icon 1
  e2e_wait_window 10 || fail "no panel after a left click"
  panel=$win_id x=$win_x y=$win_y w=$win_w h=$win_h
  e2e_wait_for panel_refreshed 10 || fail "the panel's lines still read loading..."
}

# Whether the panel, read on the accessibility bus, has been refreshed: until
# then its lines read "loading...".
panel_refreshed() {
  local tree
  tree=$(e2e_atspi tree) || return 1
  grep -q '^[0-9]*|progress bar|Track progress|' <<<"$tree" &&
    ! grep -q '^[0-9]*|label|loading\.\.\.|' <<<"$tree"
}

# The text of the panel's time line ("00:03/00:30"), read on the accessibility bus.
panel_times() {
  e2e_atspi tree | awk -F'|' '$2 == "label" && $3 ~ /^[0-9]+:[0-9][0-9]\/[0-9]+:[0-9][0-9]$/ { print $3 }' |
    grep .
}

# The text of the panel's track line (" 1 - Track:  1").
panel_track_line() {
  e2e_atspi tree | awk -F'|' '$2 == "label" && $3 ~ /^ *[0-9]+ - / { print $3 }' | grep .
}

# Presses the panel's button captioned $1 (prev, next, stop or play, vol., cd
# config), found on the accessibility bus; the stop/play button's caption
# follows the device at the panel's refresh, and is waited for.
panel_press() {
  e2e_wait_for "e2e_atspi_has 'push button' '$1'" 10 || fail "the panel shows no button $1"
  e2e_atspi_click "push button" "$1"
}

# Closes the panel with a left click on its picture (every control but the
# buttons closes it) and waits until it is gone. This desktop reserves no room
# for the tray, so the panel covers the icon until it is closed.
close_panel() {
  e2e_atspi_click image "Compact disc"
  e2e_wait_no_window 5 || fail "a click on the panel's picture did not close it"
}

# --- the editor

# The editor window's id, once shown.
e2e_editor_window() {
  xdotool search --onlyvisible --name "Sonavel CD Information Editor" 2>/dev/null | head -n 1
}

# Waits for the editor from the panel's cd config; sets editor to its window.
open_editor_from_panel() {
  panel_press "cd config"
  e2e_wait_for '[ -n "$(e2e_editor_window)" ]' 10 || fail "no editor after cd config"
  editor=$(e2e_editor_window)
  e2e_wait_for 'e2e_atspi_has list Tracks' 10 || fail "the editor's track list is not on the accessibility bus"
}

# Presses the editor's button captioned $1 ("<< update", "Okay (Save)").
editor_press() {
  e2e_atspi_click "push button" "$1"
}

# Selects the first line of the editor's track list with a click on it.
editor_select_first_track() {
  e2e_atspi_click list Tracks 0
}

# Clicks the editor's text box labelled $1 ("Title:", "Artist:", "Track
# Name:") and types $2 in place of its text.
editor_type_into() {
  e2e_atspi_click text "$1"
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
}

# Saves the editor's picture to $1 once it has settled.
save_editor_picture() {
  e2e_wait_steady "$1" "$(desktop_window_geometry "$editor")" 5 ||
    fail "the editor's picture did not settle"
}

# Saves the editor's names with "Okay (Save)" and waits for the scan that
# writes them into the menu to be done.
editor_save() {
  local scans
  scans=$(e2e_scans_done)
  editor_press "Okay (Save)"
  e2e_wait_for '[ -z "$(e2e_editor_window)" ]' 5 || fail "the editor stayed open after saving"
  e2e_wait_scan_done "$scans" 10 || fail "no scan after saving the names"
}

# --- the accessibility bus: the program as a screen reader reads it

# Starts the accessibility bus on the test's own session bus, or on one
# started here if the test has none, and has the program started from now on
# put its windows on that bus.
e2e_start_accessibility_bus() {
  if [ "$DBUS_SESSION_BUS_ADDRESS" = "unix:path=$E2E_WORK/no-session-bus" ]; then
    eval "$(dbus-launch --sh-syntax)"
    E2E_PIDS+=("$DBUS_SESSION_BUS_PID")
  fi
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_WORK/at-spi.log" 2>&1 &
  E2E_PIDS+=("$!")
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# Runs the AT-SPI reader on the program: e2e_atspi COMMAND ARGS... (see atspi_read.py).
e2e_atspi() {
  local command=$1
  shift
  timeout 20 /usr/bin/python3 "$E2E_SOURCE_DIR/tests/e2e/atspi_read.py" "$command" sonavel "$@"
}

# Whether the program's showing elements include one of role $1 named $2
# (and, if given, with the text $3).
e2e_atspi_has() {
  e2e_atspi tree | awk -F'|' -v role="$1" -v name="$2" -v text="${3-}" -v withText="$#" '
    $2 == role && $3 == name && (withText < 3 || $4 == text) { found = 1 }
    END { exit !found }'
}

# Reads the track menu's lines on the accessibility bus into $1 while it pops
# up, its picture saved to $2, and closes it: "Tracks", then "role|name" a line.
e2e_read_menu() {
  e2e_atspi menu 15 >"$1.reading" 2>&1 &
  local reader=$!
  E2E_PIDS+=("$reader")
  e2e_wait_for "grep -q listening '$1.reading'" 10 || fail "the menu reader did not start"
  save_menu_picture "$2"
  wait "$reader" || fail "no menu seen on the accessibility bus: $(cat "$1.reading")"
  sed '0,/^listening$/d' "$1.reading" >"$1"
}

# Clicks the middle of the program's element of role $1 named $2, or of its
# child numbered $3 if given, found through the accessibility bus.
e2e_atspi_click() {
  local box x y w h
  box=$(e2e_atspi extents "$@") || fail "no $1 named $2 ${3:+with a child $3 }on the accessibility bus"
  read -r x y w h <<<"$box"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# --- Orca, the screen reader, speaking into a sink of its own

# Starts speech-dispatcher (espeak-ng) and Orca with its debug log; needs the
# accessibility bus and the desktop. The speech is played into a null sink of
# its own, so that the program's recording of "out" holds none of it. Orca
# writes its log through a terminal (script), which has it write every line at
# once; e2e_spoken reads what it has said so far.
e2e_start_orca() {
  E2E_SPEECH_MODULE=$(pactl load-module module-null-sink sink_name=speech) ||
    fail "no sink for the speech"
  local conf=$E2E_WORK/speechd
  mkdir -p "$conf/modules" "$conf/log"
  cp /etc/speech-dispatcher/modules/espeak-ng.conf "$conf/modules/"
  cat >"$conf/speechd.conf" <<CONF
CommunicationMethod "unix_socket"
SocketPath "default"
LogDir "$conf/log"
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "en"
CONF
  PULSE_SINK=speech speech-dispatcher --run-single --timeout 0 --config-dir "$conf" \
    >"$E2E_WORK/speechd.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for '[ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ]' 10 ||
    fail "speech-dispatcher did not start"
  mkdir -p "$E2E_WORK/orca-prefs"
  # Orca will not start while any other Orca of the same user runs, on any
  # desktop: walks run at once on one machine would stop each other. So Orca
  # runs in a process namespace of its own, where it sees no other, where
  # the system allows one.
  local alone=
  if unshare --pid --fork --mount-proc true 2>/dev/null; then
    alone="unshare --pid --fork --mount-proc --kill-child"
  fi
  script --quiet --flush --return --command \
    "exec $alone orca --disable braille --disable braille-monitor --user-prefs '$E2E_WORK/orca-prefs' --debug-file /dev/tty" \
    "$E2E_WORK/orca.log" </dev/null >/dev/null 2>&1 &
  E2E_ORCA_TERMINAL_PID=$!
  E2E_PIDS+=("$E2E_ORCA_TERMINAL_PID")
  # Orca is the terminal's child, or unshare's there.
  e2e_wait_for 'E2E_ORCA_PID=$(pgrep -x orca -s "$(pgrep -P "$E2E_ORCA_TERMINAL_PID")")' 10 ||
    fail "Orca did not start"
  E2E_PIDS+=("$E2E_ORCA_PID")
  e2e_wait_for 'e2e_spoken | grep -q "Screen reader on"' 60 || fail "Orca did not speak"
}

# Ends Orca as a user does (Ctrl+C: it writes the rest of its log) and the
# speech with it.
e2e_stop_orca() {
  kill -INT "$E2E_ORCA_PID" 2>/dev/null || true
  e2e_wait_ended "$E2E_ORCA_TERMINAL_PID" 10 || kill "$E2E_ORCA_TERMINAL_PID" 2>/dev/null || true
  pactl unload-module "$E2E_SPEECH_MODULE" 2>/dev/null || true
}

# Every utterance of Orca so far, one a line, as given to the speech.
e2e_spoken() {
  # "SPEECH OUTPUT: 'words'" and the voice, if any, as a Python dictionary.
  tr -d '\r' <"$E2E_WORK/orca.log" |
    sed -n "s/^.*SPEECH OUTPUT: '\(.*\)' *\({.*}\)\{0,1\}\$/\1/p"
}

# Waits up to $2 seconds (default 10) for Orca to say something matching the
# extended regular expression $1 after the utterance numbered $E2E_HEARD
# (see e2e_heard_so_far).
e2e_wait_spoken() {
  e2e_wait_for "e2e_spoken | tail -n +\$((E2E_HEARD + 1)) | grep -Eq -- '$1'" "${2:-10}"
}

# Marks what Orca has said so far: later waits look only after it.
e2e_heard_so_far() {
  E2E_HEARD=$(e2e_spoken | wc -l)
}
