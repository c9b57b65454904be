#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The progress window is drawn while the disc is measured: its text and its
# bar, the bar counting the tracks. The scan of a 99-track disc is slowed on
# purpose: from the moment the X server has made the window the program is
# held (SIGSTOP) while the window is photographed, and let go (SIGCONT) for a
# moment between pictures, until the window has gone. A window that the scan never let the
# window server show and paint stays one flat colour in every picture.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

desktop_start || fail "no desktop"
lengths=()
for _ in $(seq 1 99); do lengths+=(1000); done
disc=$(e2e_make_disc many "${lengths[@]}")

# The progress window's place, and its text's and its bar's within it (2415 x
# 255 twips at 120, 0 and 2175 x 255 twips at 360, 600 of the client area,
# inside the 2-pixel border).
read -r px py pw ph <<<"$(e2e_progress_window_placement)"
text="$((px + 2 + 8)) $((py + 2)) 161 17"
bar="$((px + 2 + 24)) $((py + 2 + 40)) 145 17"

# The id of the progress window while it is on the screen.
progress_window() {
  e2e_visible_windows | awk -v x="$px" -v y="$py" -v w="$pw" -v h="$ph" \
    '$2 == x && $3 == y && $4 == w && $5 == h {print $1; exit}'
}

# How many colours a picture holds: one for a window never painted (what was
# under it shows through elsewhere: the tray's icon).
colours() {
  convert "$1" -format %k info:
}

# The program is held as soon as the X server has created its progress
# window: xev tells of it as it happens, however quickly the scan would run.
coproc WATCH { exec stdbuf -oL xev -root -event substructure 2>/dev/null; }
E2E_PIDS+=("$WATCH_PID")
# xev is listening once it tells of a window made after it started: a small
# message window of the test's own, in the top-left corner, ended at once.
listening=
for _ in $(seq 1 50); do
  xmessage -geometry +0+0 listening 2>/dev/null &
  message_pid=$!
  if read -r -t 0.2 -u "${WATCH[0]}" _; then
    listening=yes
  fi
  kill "$message_pid" 2>/dev/null || true
  wait "$message_pid" 2>/dev/null || true
  [ -z "$listening" ] || break
done
[ -n "$listening" ] || fail "xev does not tell of the windows"

e2e_start_program "$disc"
created=
while read -r -t 20 -u "${WATCH[0]}" line; do
  if [[ "$line" == *"($px,$py), width $pw, height $ph"* ]]; then
    kill -STOP "$E2E_PID"
    created=yes
    break
  fi
done
[ -n "$created" ] || fail "no progress window was made in the corner at $px,$py ${pw}x$ph"
kill "$WATCH_PID"
e2e_wait_for '[ -n "$(progress_window)" ] || { kill -CONT $E2E_PID; sleep 0.002; kill -STOP $E2E_PID; false; }' 20 0 ||
  fail "the progress window made was not shown"

pictures=0
drawn=0
bar_fills=()
deadline=$(($(date +%s) + 120))
while [ "$(date +%s)" -lt "$deadline" ]; do
  [ -n "$(progress_window)" ] || {
    kill -CONT "$E2E_PID"
    break
  }
  e2e_save_rect "$E2E_WORK/progress-$pictures.png" "$px $py $pw $ph"
  e2e_save_rect "$E2E_WORK/text.png" "$text"
  if [ "$(colours "$E2E_WORK/text.png")" -gt 8 ]; then
    drawn=$((drawn + 1))
    e2e_save_rect "$E2E_WORK/bar.png" "$bar"
    bar_fills+=("$(convert "$E2E_WORK/bar.png" -colorspace gray -format '%[fx:mean]' info:)")
  fi
  pictures=$((pictures + 1))
  # The moment the program is let run between two pictures.
  kill -CONT "$E2E_PID"
  sleep 0.002
  kill -STOP "$E2E_PID"
done
kill -0 "$E2E_PID" || fail "the program ended during the scan"
[ -z "$(progress_window)" ] || fail "the scan did not end within two minutes"

[ "$pictures" -gt 0 ] || fail "the progress window was gone before a picture was taken"
[ "$drawn" -gt 0 ] ||
  fail "the progress window was never drawn: $pictures pictures of it, its text one flat colour in each"
distinct_fills=$(printf '%s\n' "${bar_fills[@]}" | sort -u | wc -l)
[ "$distinct_fills" -gt 1 ] ||
  fail "the bar did not count the tracks: the same in all $drawn pictures of the drawn window"
cp "$E2E_WORK/progress-$((pictures / 2)).png" "$E2E_WORK/progress.png"
rm -f "$E2E_WORK"/progress-*.png
kill -TERM "$E2E_PID"
wait "$E2E_PID" || true
echo "progress window: passed ($pictures pictures, $drawn drawn, $distinct_fills bar fills)"
