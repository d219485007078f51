#!/usr/bin/env bash
# Builds a fuzz target with clang and runs it.
#   fuzz/run.sh [seconds] [target]   (default 60 s and native_invoke_fuzzer; the other targets are
#                                     edits_reader_fuzzer and picture_scaler_fuzzer; extra libFuzzer
#                                     flags via FUZZ_FLAGS)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
target="${2:-native_invoke_fuzzer}"

if ! command -v clang++-16 >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev
fi

CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVANE_BUILD_TESTS=OFF -DKOVANE_BUILD_FUZZ=ON
cmake --build "$build" --target "$target" -j"${FUZZ_JOBS:-4}"

corpus="$build/corpus-$target"
mkdir -p "$corpus"
cp -n "$root"/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
# Leak checking stays on: a reply that is never freed inside the layer would show up here.
"$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 ${FUZZ_FLAGS:-}
