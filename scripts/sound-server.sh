# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the test scripts: a private test sound server (start-sound-server)
# for them all; its sink's monitor "out.monitor" can be recorded with parec.
# SONAVEL_SOUND_SERVER chooses PulseAudio (the default) or PipeWire. The server
# runs as a process group of its own, ended by its PID, never by name.

sound_server_start() {
  SOUND_SERVER_DIR=$(mktemp -d /tmp/sonavel-pulse.XXXXXX)
  setsid bash "$(dirname "${BASH_SOURCE[0]}")/start-sound-server" "$SOUND_SERVER_DIR" &
  SOUND_SERVER_PID=$!
  export PULSE_SERVER="unix:$SOUND_SERVER_DIR/pulse.sock"
  local up=
  # PipeWire starts three processes and a bus; on a busy machine that is slow.
  for _ in $(seq 1 300); do
    # Up once streams reach the sink: PipeWire's server answers before its
    # session manager has chosen the sink.
    if pactl info 2>/dev/null | grep -q '^Default Sink: out$'; then
      up=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "sound-server: PulseAudio did not come up; see $SOUND_SERVER_DIR/server.log" >&2
    return 1
  fi
  sound_server_keep_clocked
}

# An idle null sink renders 2 s of silence ahead at a time, so the first streams
# after it woke up are played in bursts, unlike a sound card. A recorder that
# asks for 10 ms latency keeps it rendering in small steps, like a sound card,
# for as long as the server runs; the silence it renders ahead meanwhile is
# waited out here.
sound_server_keep_clocked() {
  parec -d out.monitor --latency-msec=10 --raw >/dev/null 2>&1 &
  SOUND_SERVER_CLOCK_PID=$!
  local latency
  for _ in $(seq 1 50); do
    latency=$(pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1)
    if [ -n "$latency" ] && [ "$latency" -lt 50000 ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "sound-server: the null sink did not settle to a short latency" >&2
  return 1
}

sound_server_stop() {
  if [ -n "${SOUND_SERVER_CLOCK_PID:-}" ]; then
    kill "$SOUND_SERVER_CLOCK_PID" 2>/dev/null || true
    wait "$SOUND_SERVER_CLOCK_PID" 2>/dev/null || true
    SOUND_SERVER_CLOCK_PID=
  fi
  if [ -n "${SOUND_SERVER_PID:-}" ]; then
    kill -- "-$SOUND_SERVER_PID" 2>/dev/null || true
    wait "$SOUND_SERVER_PID" 2>/dev/null || true
    SOUND_SERVER_PID=
  fi
  if [ -n "${SOUND_SERVER_DIR:-}" ]; then
    rm -rf "$SOUND_SERVER_DIR"
    SOUND_SERVER_DIR=
  fi
}
