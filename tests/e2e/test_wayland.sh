#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a Wayland session with XWayland the program runs through XWayland and
# says so once; the panel lands in the screen's lower-right corner as on X11.
# Weston runs headless with XWayland; a StatusNotifierItem host of the test's
# own opens the panel, and the compositor's own screenshot shows where it is.
source "$(dirname "$0")/lib.sh"

export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
unset DISPLAY QT_QPA_PLATFORM
socket=wayland-sonavel-$$
weston --backend=headless-backend.so --use-pixman --xwayland --debug --idle-time=0 \
  --width=1024 --height=640 --socket="$socket" --log="$E2E_WORK/weston.log" >/dev/null 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for "grep -q 'xserver listening on display' '$E2E_WORK/weston.log'" 20 ||
  fail "weston did not start XWayland"
DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$E2E_WORK/weston.log")
export DISPLAY WAYLAND_DISPLAY=$socket

e2e_start_session_bus
e2e_start_sni_host
disc=$(e2e_make_disc two 30000 30000)
e2e_start_program "$disc"
e2e_wait_for e2e_sni_item 20 || fail "no item registered with the tray host"
item=$(e2e_sni_item)
[ "$(grep -c "running through XWayland" "$E2E_WORK/sonavel.log")" -eq 1 ] ||
  fail "the program did not say once that it runs through XWayland"

# The panel's window on the X side, once shown and refreshed.
panel_window() {
  xwininfo -root -tree | awk '/"sonavel": \("sonavel"/ && $0 !~ /"Tembra"/ { print $1 }' |
    while read -r id; do
      xwininfo -id "$id" | grep -q "Map State: IsViewable" && echo "$id"
    done | head -n 1
}
sni call "$item" Activate >/dev/null || fail "Activate failed"
e2e_wait_for '[ -n "$(panel_window)" ]' 10 || fail "no panel after Activate"
read -r _ _ pw ph <<<"$(desktop_window_geometry "$(panel_window)")"

# The compositor's picture of the screen: the top of the panel's own picture
# (its title and artist lines, which do not change while it plays) is found in
# the screen's lower-right corner.
in_corner() {
  rm -f "$E2E_WORK"/wayland-screenshot*.png
  (cd "$E2E_WORK" && weston-screenshooter) >/dev/null 2>&1 || return 1
  local shot
  shot=$(ls "$E2E_WORK"/wayland-screenshot*.png | head -n 1)
  import -window "$(panel_window)" -crop "${pw}x30+0+0" +repage "$E2E_WORK/panel.png" &&
    convert "$shot" -crop "${pw}x30+$((1024 - pw))+$((640 - ph))" +repage "$E2E_WORK/corner.png" &&
    images_alike "$E2E_WORK/panel.png" "$E2E_WORK/corner.png"
}
e2e_wait_for in_corner 10 0.5 || {
  cp "$E2E_WORK"/wayland-screenshot*.png "$E2E_WORK/screen.png" 2>/dev/null
  fail "the panel is not in the screen's lower-right corner"
}
kill "$E2E_PID"
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on SIGTERM"
echo "Wayland through XWayland: passed"
