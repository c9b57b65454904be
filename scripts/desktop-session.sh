# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the desktop tests: a private X server (Xvfb) with a tray host
# (trayer) at the bottom right, or without one. Processes are ended by their PID.

desktop_start() {
  DESKTOP_DIR=$(mktemp -d /tmp/sonavel-desktop.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$DESKTOP_DIR/display" 2>"$DESKTOP_DIR/xvfb.log" &
  DESKTOP_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$DESKTOP_DIR/display" ] && break
    sleep 0.1
  done
  if ! [ -s "$DESKTOP_DIR/display" ]; then
    echo "desktop: Xvfb did not start; see $DESKTOP_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$DESKTOP_DIR/display")"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  # --no-tray: the X server alone; desktop_start_tray brings the tray later.
  [ "${1:-}" = "--no-tray" ] && return 0
  desktop_start_tray
}

# Starts the tray host and waits until it owns the tray.
desktop_start_tray() {
  trayer --edge bottom --align right --widthtype request --height 24 \
    --SetDockType true --SetPartialStrut true --transparent false \
    >"$DESKTOP_DIR/trayer.log" 2>&1 &
  DESKTOP_TRAYER_PID=$!
  for _ in $(seq 1 100); do
    if xprop -root _NET_SUPPORTED >/dev/null 2>&1 && desktop_tray_manager >/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "desktop: the tray host did not come up" >&2
  return 1
}

# The window that owns the system tray selection of screen 0, if any.
desktop_tray_manager() {
  local owner
  owner=$(xdotool search --classname trayer 2>/dev/null | head -n 1)
  [ -n "$owner" ] && echo "$owner"
}

desktop_stop() {
  for pid in "${DESKTOP_TRAYER_PID:-}" "${DESKTOP_XVFB_PID:-}"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  DESKTOP_TRAYER_PID=
  DESKTOP_XVFB_PID=
}

# Prints "x y width height" of a window.
desktop_window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Saves a screenshot of the whole screen.
desktop_screenshot() {
  import -window root "$1"
}
