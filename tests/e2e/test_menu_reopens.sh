#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The track menu on an XEmbed tray opens again at the first right click after
# it was closed, whether with Escape or with a click elsewhere on the screen,
# however soon that click comes: the pointer stays on the icon and every step
# goes on as soon as the screen shows the last one done.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

desktop_start || fail "no desktop"
disc=$(e2e_make_disc reopen 30000 30000)
e2e_start_program_in_tray "$disc"

# Right-clicks the icon and waits for the menu; $1 says after what.
right_click_opens_menu() {
  click_icon 3
  e2e_wait_window 10 || fail "no menu at the right click $1"
}

right_click_opens_menu "after start-up"
for round in 1 2 3; do
  choose_in_menu Escape
  right_click_opens_menu "right after the menu was closed with Escape (round $round)"

  # Beside the menu, on the empty screen, with either button.
  read -r away_x away_y <<<"$((win_x > 40 ? win_x - 20 : win_x + win_w + 20)) $((win_y + win_h / 2))"
  for button in 1 3; do
    xdotool mousemove "$away_x" "$away_y" click "$button"
    e2e_wait_no_window 5 || fail "the menu stayed open after a click of button $button elsewhere"
    right_click_opens_menu "right after the menu was closed with button $button elsewhere (round $round)"
  done
done
choose_in_menu Escape
kill -0 "$E2E_PID" || fail "the program ended"
echo "menu reopens: passed"
