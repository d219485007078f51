#!/usr/bin/env bash
# Runs one command on an X server and a PulseAudio server of its own, so that tests which read the
# screen, own the clipboard or record sound never share them with a test running beside them:
#   own_session.sh [--no-microphone] COMMAND [ARGS...]
# The X server is a 1920x1080 Xvfb; the sound server has the null sink "kovane_test" (whose monitor
# is the system sound) and, unless --no-microphone, the virtual microphone "kovane_test_mic" that
# hears what the sink plays. Both run in this script's process group (neither is a daemon), so a
# test runner that ends the group ends them too; otherwise they are ended by their pids when the
# command ends. The command's status is passed on.
set -uo pipefail
. "$(dirname "$0")/support/pace.sh"

microphone=1
if [ "${1:-}" = "--no-microphone" ]; then
  microphone=0
  shift
fi
if [ "$#" -eq 0 ]; then
  echo "usage: own_session.sh [--no-microphone] COMMAND [ARGS...]" >&2
  exit 2
fi

work="$(mktemp -d /tmp/kovane-session.XXXXXX)"
xvfb_pid=""
pulse_pid=""
cleanup() {
  local servers=()
  if [ -n "$pulse_pid" ]; then servers+=("$pulse_pid"); fi
  if [ -n "$xvfb_pid" ]; then servers+=("$xvfb_pid"); fi
  if [ "${#servers[@]}" -gt 0 ]; then
    kill "${servers[@]}" 2>/dev/null
    # The sound server removes its own files as it exits; one that has not gone in a while is
    # killed, so that a stuck server never holds the test runner.
    (sleep "$(scaled 5)" && kill -KILL "${servers[@]}" 2>/dev/null) </dev/null >/dev/null 2>&1 &
    local watchdog=$!
    wait "${servers[@]}" 2>/dev/null
    kill "$watchdog" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# -displayfd: the server picks a free display number and writes it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 "$(polls 5 0.05)"); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "own_session.sh: the X server did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER KOVANE_TEST_SINK KOVANE_TEST_MICROPHONE
if command -v pulseaudio >/dev/null 2>&1; then
  modules=(--load=module-native-protocol-unix --load="module-null-sink sink_name=kovane_test")
  if [ "$microphone" = 1 ]; then
    modules+=(--load="module-virtual-source source_name=kovane_test_mic master=kovane_test.monitor")
  fi
  pulseaudio --daemonize=no --exit-idle-time=-1 -n "${modules[@]}" </dev/null >/dev/null 2>&1 &
  pulse_pid=$!
  for _ in $(seq 1 "$(polls 5 0.05)"); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
    kill -0 "$pulse_pid" 2>/dev/null || { pulse_pid=""; break; }
    sleep 0.05
  done
  if [ -n "$pulse_pid" ]; then
    export KOVANE_TEST_SINK=kovane_test
    if [ "$microphone" = 1 ]; then export KOVANE_TEST_MICROPHONE=kovane_test_mic; fi
  fi
fi

"$@"
status=$?
exit "$status"
