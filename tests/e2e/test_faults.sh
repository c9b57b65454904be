#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Faults a user can meet, seen from outside: a drive path that would block, a
# catalogue another program holds locked, a disc image that goes bad while it
# plays. The program never hangs: it shows the notice or plays on, and a
# SIGTERM ends it with its status.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server

# Whether process $1 has ended (a zombie waiting for its parent counts).
process_ended() {
  ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = "Z" ]
}

# Sends SIGTERM to the program, still running, and fails unless it then
# ends; the bound only catches a program that hangs. $1 names the case.
terminate() {
  process_ended "$E2E_PID" && fail "$1: the program had ended before SIGTERM"
  kill -TERM "$E2E_PID"
  e2e_wait_for "process_ended $E2E_PID" 20 0.02 || fail "$1: still running after SIGTERM"
  wait "$E2E_PID" 2>/dev/null || true
}

# Whether the program has a stream on the sound server.
program_is_heard() {
  [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]
}

desktop_start || fail "no desktop"

# --- a FIFO named as the drive, and a cue sheet whose data file is a FIFO
mkfifo "$E2E_WORK/drive.fifo"
e2e_start_program "$E2E_WORK/drive.fifo"
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "a FIFO as the drive: no notice"
terminate "a FIFO as the drive"

disc=$(e2e_make_disc fifo-data 2000 2000)
rm -f "${disc%.cue}.bin" && mkfifo "${disc%.cue}.bin"
e2e_start_program "$disc"
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "a FIFO as the image's data: no notice"
terminate "a FIFO as the image's data"

# --- the catalogue held locked by another program
disc=$(e2e_make_disc locked 3000 3000 3000 3000)
mkdir -p "$XDG_CONFIG_HOME/sonavel"
python3 - "$XDG_CONFIG_HOME/sonavel/settings.sqlite3" "$E2E_WORK/locked" <<'PY' &
import pathlib, sqlite3, sys, time
connection = sqlite3.connect(sys.argv[1], isolation_level=None)
connection.execute("BEGIN EXCLUSIVE")
pathlib.Path(sys.argv[2]).touch()
time.sleep(120)
PY
E2E_PIDS+=("$!")
e2e_wait_for "[ -f '$E2E_WORK/locked' ]" 10 || fail "could not lock the catalogue"
e2e_start_program "$disc"
e2e_wait_for program_is_heard 10 || fail "a locked catalogue: nothing heard within 10 s"
terminate "a locked catalogue"

# --- the image's data cut short while it plays: a disc taken out
disc=$(e2e_make_disc truncated 3000 3000 3000)
e2e_start_program "$disc"
e2e_wait_for program_is_heard 10 || fail "the image to cut: nothing heard"
: >"${disc%.cue}.bin"
e2e_wait_for '[ -n "$(e2e_visible_windows)" ]' 10 || fail "an image cut short: no notice"
e2e_wait_for "process_ended $E2E_PID" 10 || fail "an image cut short: the program did not end"
wait "$E2E_PID" || fail "an image cut short: the program ended with status $?"

echo "faults: passed"
