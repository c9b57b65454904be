# Shared by the desktop tests: a private X desktop with a tray host, the built
# program, and checks made from outside the program.
set -euo pipefail

E2E_SOURCE_DIR=${SONAVEL_SOURCE_DIR:?}
# shellcheck source=../../scripts/desktop-session.sh
source "$E2E_SOURCE_DIR/scripts/desktop-session.sh"

E2E_WORK=$(mktemp -d /tmp/sonavel-e2e.XXXXXX)
E2E_PIDS=()
export XDG_CONFIG_HOME="$E2E_WORK/config"
export SONAVEL_REGISTRY_DIR="$E2E_WORK/registry"
export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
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
  rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$E2E_WORK"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# Makes a disc image: e2e_make_disc NAME LENGTH_MS...
e2e_make_disc() {
  local name=$1
  shift
  local args=()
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

# Waits up to $2 seconds (default 10) for a command to succeed.
e2e_wait_for() {
  local timeout=${2:-10}
  local deadline=$(($(date +%s%N) + timeout * 1000000000))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    if eval "$1" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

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

# "width height" of the work area: _NET_WORKAREA when a desktop sets it, else the screen.
e2e_work_area() {
  local area
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\3 \4/p')
  if [ -z "$area" ]; then
    area=$(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  fi
  echo "$area"
}

# Records the sound server's output into $1 until e2e_stop_recording.
e2e_start_recording() {
  parec -d out.monitor --file-format=wav --format=s16le --rate=44100 --channels=2 "$1" &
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

# Watches the windows mapped on the screen; e2e_mapped_windows lists them later.
e2e_watch_windows() {
  xev -root -event substructure >"$E2E_WORK/xev.log" 2>&1 &
  E2E_PIDS+=("$!")
}

# Every "x y width height" a top-level window was configured or created with.
e2e_window_placements() {
  sed -n 's/.*window 0x[0-9a-f]*, (\(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\)), width \([0-9]*\), height \([0-9]*\).*/\1 \2 \3 \4/p' \
    "$E2E_WORK/xev.log"
}

# Clicks button $1 on the middle of the program's tray icon.
click_icon() {
  local icon x y w h
  icon=$(e2e_tray_icon) || fail "no icon in the tray"
  read -r x y w h <<<"$(desktop_window_geometry "$icon")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$1"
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

# Saves the crop $2 (WxH+dx+dy within the panel) of the panel at $3 $4.
save_panel_part() {
  local geometry=${2%%+*} offset=${2#*+}
  local dx=${offset%%+*} dy=${offset#*+}
  import -window root -crop "$geometry+$(($3 + dx))+$(($4 + dy))" +repage "$1"
}

# Closes the panel at $1 $2 with a left click on its title line and waits until
# it is gone. This desktop reserves no room for the tray, so the panel covers
# the icon until it is closed.
close_panel() {
  xdotool mousemove $(($1 + 60)) $(($2 + 8)) click 1
  e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' 5 ||
    fail "a click on the panel's title did not close it"
}

# Opens the panel with a left click on the icon; sets x y w h to its place.
open_panel() {
  click_icon 1
  e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no panel after a left click"
  read -r _ x y w h <<<"$(e2e_visible_windows | head -n 1)"
}

# Whether two images differ in any pixel.
images_differ() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != "0" ]
}

# The editor window's id, once shown.
e2e_editor_window() {
  xdotool search --onlyvisible --name "Sonavel CD Information Editor" 2>/dev/null | head -n 1
}

# Pops up the track menu and saves its picture to $1, then closes it.
save_menu_picture() {
  click_icon 3
  e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "no menu after a right click"
  local mx my mw mh
  read -r _ mx my mw mh <<<"$(e2e_visible_windows | head -n 1)"
  xdotool mousemove 10 10
  sleep 0.5
  import -window root -crop "${mw}x${mh}+${mx}+${my}" +repage "$1"
  xdotool key Escape
  e2e_wait_for '[ -z "$(e2e_visible_windows)" ]' 5 || fail "the menu stayed open"
}

# The value the catalogue holds for section $1 and key $2, read from its file.
e2e_catalogue_value() {
  sqlite3 "$XDG_CONFIG_HOME/sonavel/settings.sqlite3" \
    "SELECT value FROM setting WHERE application = 'TEMBRA' AND section = '$1' AND key = '$2'"
}

# Clicks at $1 $2 and types $3 in place of the text there.
type_into() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 20 "$3"
}
