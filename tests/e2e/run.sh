#!/usr/bin/env bash
# Runs every end-to-end case against the built program with WebKitWebDriver. Needs an X display
# (scripts/run-tests.sh provides Xvfb and a sound server; started alone it brings its own Xvfb).
# Every process of the run shares one session, which is ended as a whole at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
export BUILD_DIR="$build"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$@"
fi

for need in "$build/src/kovane-capture" "$build/tests/e2e/x11_window"; do
  if [ ! -x "$need" ]; then
    echo "e2e: $need is missing; build the project first" >&2
    exit 1
  fi
done
for tool in WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

mkdir -p "$build/e2e"
cases=("$root"/tests/e2e/cases/*.test.mjs)
if [ "$#" -gt 0 ]; then cases=("$@"); fi

# setsid gives the runner, the drivers and the programs a process group of their own; the time-out
# bounds the whole run.
setsid timeout --kill-after=15 900 node --test --test-concurrency=1 --test-reporter=spec "${cases[@]}" &
runner=$!
cleanup() { kill -KILL -- "-$runner" 2>/dev/null || true; }
trap cleanup EXIT
status=0
wait "$runner" || status=$?
if [ "$status" -eq 124 ]; then echo "e2e: the run took longer than 900 s and was stopped" >&2; fi
exit "$status"
