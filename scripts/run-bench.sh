#!/usr/bin/env bash
# Runs every benchmark that was built; benchmarks are never part of make test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
# Among them recording_export_bench, which records a moving and a still minute through the host
# core on servers of its own (once, kept in its work folder) and exports them beside the ffmpeg tool.
for bench in "$build"/bench/*; do
  [ -x "$bench" ] && [ -f "$bench" ] && "$bench"
done
# Benchmarks of the running program drive it with WebKitWebDriver and need an X server; those of
# its sound need a sound server too, which own_session.sh gives with the X server.
for bench in "$root"/bench/*.mjs; do
  [ -f "$bench" ] || continue
  if [ -n "${DISPLAY:-}" ]; then
    BUILD_DIR="$build" node "$bench"
  else
    BUILD_DIR="$build" "$root/tests/own_session.sh" node "$bench"
  fi
done
# Benchmarks of the web interface's own logic run in Vitest.
if compgen -G "$root/bench/*.bench.ts" >/dev/null; then
  (cd "$root/web" && npx vitest bench --run --dir ../bench)
fi
