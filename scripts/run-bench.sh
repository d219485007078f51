#!/usr/bin/env bash
# Runs every benchmark that was built; benchmarks are never part of make test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
for bench in "$build"/bench/*; do
  [ -x "$bench" ] && [ -f "$bench" ] && "$bench"
done
