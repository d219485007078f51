#!/usr/bin/env bash
# Runs every test under a private X server and a private PulseAudio null sink, with the XDG
# folders pointed at a temporary tree so that nothing touches the user's own library.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ -z "${KOVANE_TEST_ENV:-}" ]; then
  export KOVANE_TEST_ENV=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$@"
fi

. "$root/tests/support/pace.sh"
work="$(mktemp -d /tmp/kovane-test.XXXXXX)"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 0700 "$XDG_RUNTIME_DIR"

pulse_pid=""
cleanup() {
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2>/dev/null || true
    # The sound server removes its own files as it exits; the tree goes once it has gone.
    for _ in $(seq 1 "$(polls 5 0.1)"); do
      kill -0 "$pulse_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

if command -v pulseaudio >/dev/null 2>&1; then
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=kovane_test" \
    --load="module-virtual-source source_name=kovane_test_mic master=kovane_test.monitor" 2>/dev/null || true
  for _ in $(seq 1 "$(polls 5 0.1)"); do
    [ -f "$XDG_RUNTIME_DIR/pulse/pid" ] && break
    sleep 0.1
  done
  pulse_pid="$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)"
  # The sink's monitor is the system sound; the microphone hears what the sink plays.
  export KOVANE_TEST_SINK=kovane_test KOVANE_TEST_MICROPHONE=kovane_test_mic
fi

# The cores this run may use (nproc follows the CPU affinity, as under taskset, but also the OpenMP
# limits, which are not ours to count by).
cores="$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)"
export KOVANE_TEST_CORES="$cores"
# Text recognition runs its network on OpenMP threads that spin while waiting; with every core
# busy running tests side by side that spinning slows it many times over.
export OMP_THREAD_LIMIT=1

# --cxx-only [ctest arguments] (make sanitize, or a chosen set such as -R Recording): the C++ tests
# alone. --e2e-only [case files]: the end-to-end cases alone.
mode="${1:-}"
if [ "$#" -gt 0 ]; then shift; fi
if [ "$mode" = "--e2e-only" ]; then
  # Not exec: the sound server and the temporary tree are cleaned up when this shell exits.
  status=0
  BUILD_DIR="$build" "$root/tests/e2e/run.sh" "$@" || status=$?
  exit $status
fi

status=0
ctest_args=()
if [ "$mode" = "--cxx-only" ]; then ctest_args=("$@"); fi
# A test that has not ended after 300 s of an idle machine, scaled to this one, is stopped: the
# tests set no limits of their own, so that this one can follow the machine.
(cd "$build" && ctest --output-on-failure --timeout "$(scaled 300)" -j"${KOVANE_TEST_JOBS:-$cores}" "${ctest_args[@]}") ||
  status=1
if [ "$mode" = "--cxx-only" ]; then exit $status; fi

if [ -f "$root/web/package.json" ]; then
  (cd "$root/web" && npm test --silent) || status=1
fi

if [ -x "$root/tests/e2e/run.sh" ]; then
  BUILD_DIR="$build" "$root/tests/e2e/run.sh" || status=1
fi

exit $status
