#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No notification area at start: the program says so on one stderr line that
# tells how to end it, plays on, and adds its icon as soon as a tray comes up,
# an XEmbed tray or a StatusNotifierItem host alike.
source "$(dirname "$0")/lib.sh"

no_tray_told() {
  [ "$(grep -c "no notification area" "$E2E_WORK/sonavel.log")" -eq 1 ] &&
    grep -q "kill $E2E_PID" "$E2E_WORK/sonavel.log"
}

desktop_start --no-tray || fail "no desktop"
disc=$(e2e_make_disc two 30000 30000)

# --- an XEmbed tray that comes up after the program
e2e_watch_windows
e2e_start_program "$disc"
e2e_wait_for no_tray_told 10 || fail "no line telling of the missing tray and how to end"
e2e_wait_scan_done 0 10 || fail "the disc scan did not finish"
desktop_start_tray || fail "no tray host"
e2e_wait_for e2e_tray_icon 10 || fail "no icon once the tray was up"
kill -0 "$E2E_PID" || fail "the program ended"
[ "$(grep -c "no notification area" "$E2E_WORK/sonavel.log")" -eq 1 ] ||
  fail "the missing tray was told more than once"
kill "$E2E_PID"
e2e_wait_ended "$E2E_PID" 10 || fail "the program did not end on SIGTERM"
desktop_stop

# --- a StatusNotifierItem host that comes up after the program
desktop_start --no-tray || fail "no desktop"
e2e_start_session_bus
e2e_watch_windows
e2e_start_program "$disc"
e2e_wait_for no_tray_told 10 || fail "no line telling of the missing tray (D-Bus)"
e2e_wait_scan_done 0 10 || fail "the disc scan did not finish (D-Bus)"
e2e_start_sni_host
e2e_wait_for e2e_sni_item 10 || fail "no item registered once the host was up"
item=$(e2e_sni_item)
sni call "$item" Activate >/dev/null || fail "Activate failed"
e2e_wait_window 10 || fail "no panel after Activate"
echo "tray appears later: passed"
