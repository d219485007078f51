#!/usr/bin/env bash
# Runs every end-to-end case file against the built program with WebKitWebDriver, several files
# side by side (KOVANE_E2E_JOBS, by default the number of cores up to 4), each on an X server and a
# sound server of its own (tests/own_session.sh), so the cases share no screen, pointer, keyboard or
# sound. A file's report is printed whole once it ends. Every process of the run shares one session,
# which is ended as a whole at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
export BUILD_DIR="$build"

for need in "$build/src/kovane-capture" "$build/tests/e2e/x11_window"; do
  if [ ! -x "$need" ]; then
    echo "e2e: $need is missing; build the project first" >&2
    exit 1
  fi
done
for tool in WebKitWebDriver node Xvfb; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

mkdir -p "$build/e2e/reports"
cases=("$root"/tests/e2e/cases/*.test.mjs)
if [ "$#" -gt 0 ]; then cases=("$@"); fi
cores="${KOVANE_TEST_CORES:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}"
jobs="${KOVANE_E2E_JOBS:-$((cores < 4 ? cores : 4))}"

# One case file: its report goes to a file of its own and is printed in one piece under a lock.
run_case() {
  local file="$1" name report status=0
  name="$(basename "$file" .test.mjs)"
  report="$build/e2e/reports/$name.txt"
  "$root/tests/own_session.sh" node --test --test-reporter=spec "$file" >"$report" 2>&1 || status=$?
  {
    flock 9
    echo "=== $name (status $status)"
    cat "$report"
  } 9>"$build/e2e/reports/.lock"
  return "$status"
}
export -f run_case
export root build

# setsid gives the runner, the drivers and the programs a process group of their own; the time-out
# bounds the whole run: 900 s on an idle machine, scaled to this one.
. "$root/tests/support/pace.sh"
limit="$(scaled 900)"
printf '%s\0' "${cases[@]}" |
  setsid timeout --kill-after=15 "$limit" xargs -0 -n 1 -P "$jobs" bash -c 'run_case "$1"' run_case &
runner=$!
cleanup() { kill -KILL -- "-$runner" 2>/dev/null || true; }
trap cleanup EXIT
status=0
wait "$runner" || status=$?
if [ "$status" -eq 124 ]; then echo "e2e: the run took longer than $limit s and was stopped" >&2; fi
exit "$status"
