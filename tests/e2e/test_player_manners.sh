#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the desktop's player widgets and sound settings expect, through
# playerctl and pactl on a session bus of the test's own: a position set is
# heard from there, the volume is the program's own stream's from either side,
# and a phone call under module-role-cork pauses the disc until it ends.
source "$(dirname "$0")/lib.sh"
e2e_require_sound_server
e2e_require_playerctl

e2e_start_session_bus

# The program's stream on the server: its index, or its volume of the first
# channel in percent.
stream_index() {
  pactl -f json list sink-inputs |
    python3 -c 'import json,sys; print(next(i["index"] for i in json.load(sys.stdin) if i["properties"].get("application.process.id") == sys.argv[1]))' "$E2E_PID"
}
stream_percent() {
  pactl -f json list sink-inputs |
    python3 -c 'import json,sys; i=next(i for i in json.load(sys.stdin) if i["index"] == int(sys.argv[1])); print(round(next(iter(i["volume"].values()))["value"] * 100 / 65536))' "$1"
}
# Whether playerctl reads the volume $1 (0.0 to 1.0) to three places.
player_volume_is() {
  awk -v got="$(player volume)" -v want="$1" 'BEGIN { exit !(got - want < 0.001 && want - got < 0.001) }'
}

desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 40000 40000 40000)
tones="${disc%.cue}.tones"
heard="$E2E_WORK/heard.wav"
e2e_start_recording "$heard"
e2e_watch_windows
e2e_start_program "$disc"
e2e_wait_scan_done 0 10 || fail "the disc scan did not finish"
e2e_wait_for "[ \"\$(player status)\" = Playing ]" 10 || fail "playerctl does not see it playing"
e2e_wait_hearing "$heard" "$tones" 1 500 10 || fail "track 1 was not heard"

# --- position: 30 s into track 1's 40 s, so track 2 follows 10 s later, not 38
player position 30 || fail "playerctl position failed"
awk -v at="$(player position)" 'BEGIN { exit !(at >= 30 && at < 35) }' ||
  fail "the position reads $(player position) after setting it to 30"
e2e_wait_hearing "$heard" "$tones" 2 300 20 ||
  fail "track 2 did not follow 10 s after position 30; heard: $(e2e_heard "$heard" "$tones")"
e2e_tracks_heard "$heard" "$tones" | awk '$3 == 1 { ms = $2 - $1 } END { exit !(ms > 0 && ms < 20000) }' ||
  fail "track 1 played on from where it was: $(e2e_tracks_heard "$heard" "$tones")"

# --- volume: the stream's own, set here and by a mixer
index=$(stream_index) || fail "the program's stream is not on the server"
player volume 0.4 || fail "playerctl volume failed"
e2e_wait_for "[ \"\$(stream_percent $index)\" = 40 ]" 5 ||
  fail "the stream's volume is $(stream_percent "$index") % after playerctl volume 0.4"
pactl set-sink-input-volume "$index" 55% || fail "pactl set-sink-input-volume failed"
e2e_wait_for "player_volume_is 0.55" 5 || fail "playerctl reads volume $(player volume) after the mixer's 55 %"

# --- a phone call under a role-based policy
if cork=$(pactl load-module module-role-cork 2>>"$E2E_WORK/pactl.log"); then
  call="$E2E_WORK/call.raw"
  head -c $((44100 * 4 * 2)) /dev/urandom >"$call"
  paplay --raw --property=media.role=phone "$call" &
  phone=$!
  E2E_PIDS+=("$phone")
  e2e_wait_for "[ \"\$(player status)\" = Paused ]" 5 || fail "status during the call: $(player status)"
  wait "$phone" || fail "paplay failed"
  e2e_wait_for "[ \"\$(player status)\" = Playing ]" 5 || fail "status after the call: $(player status)"
  e2e_wait_hearing "$heard" "$tones" 2 500 10 ||
    fail "track 2 did not play on after the call; heard: $(e2e_heard "$heard" "$tones")"
  pactl unload-module "$cork"
else
  echo "this sound server has no module-role-cork: the call is left out"
fi
e2e_stop_recording
echo "player manners: passed"
