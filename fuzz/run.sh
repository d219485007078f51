#!/usr/bin/env bash
# Builds the fuzz targets with clang in a folder of their own and runs them.
#   fuzz/run.sh [seconds] [target...]   60 s and native_invoke_fuzzer by default; "all" runs every
#                                       target side by side, one core each. Extra libFuzzer flags
#                                       via FUZZ_FLAGS.
# Each target starts from its seeds in fuzz/corpus and from what earlier runs in the same build
# folder kept. Fails when a target finds a fault; its input is left in the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
if [ "$#" -gt 0 ]; then shift; fi
targets=("$@")
all=(native_invoke_fuzzer picture_scaler_fuzzer edits_reader_fuzzer settings_reader_fuzzer ipc_message_fuzzer)
if [ "${#targets[@]}" -eq 0 ]; then targets=(native_invoke_fuzzer); fi
if [ "${targets[0]}" = "all" ]; then targets=("${all[@]}"); fi

if ! command -v clang++-16 >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev
fi

CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVANE_BUILD_TESTS=OFF -DKOVANE_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j"${FUZZ_JOBS:-4}"

logs="$build/fuzz-logs"
mkdir -p "$logs"
pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus" "$build/findings-$target"
  cp -n "$root"/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  # Leak checking stays on: a reply that is never freed inside the layer would show up here.
  (cd "$build/findings-$target" &&
   "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
     -print_final_stats=1 ${FUZZ_FLAGS:-}) >"$logs/$target.log" 2>&1 &
  pids+=("$!")
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log" | tail -n 1)"
    echo "fuzz: $target ran ${runs:-?} inputs in ${seconds} s without a fault"
  else
    status=1
    echo "fuzz: $target found a fault (inputs kept in $build/findings-$target):"
    tail -n 40 "$logs/$target.log"
  fi
done
exit $status
