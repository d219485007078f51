# How long a shell test may wait on this machine: every bound is what an idle machine needs, given
# generously, times the machine's pace, read once when this file is sourced: KOVANE_TEST_PACE when it
# holds a number of 1 or more, else how many times longer a known step takes here and now than on an
# idle core. The C++ tests and the end-to-end cases have the same helper (tests/support/pace.h,
# tests/e2e/lib/pace.mjs).
#   . tests/support/pace.sh; scaled 3      # a whole number of seconds, at least 3
#   polls 5 0.05                           # how many checks 0.05 s apart make scaled 5 s

# On an idle core the step (a loop of the shell's own) takes as long on the wall clock as in the
# shell's processor time; on a busy machine the wall clock runs ahead. The last minute's load per
# core keeps a moment of quiet in a busy minute from reading as an idle machine. At most 10: beyond
# that the machine is stuck rather than slow.
kovane_measure_pace() {
  local TIMEFORMAT='%R %U %S' times load cores i
  times="$({ time { for ((i = 0; i < 10000; i++)); do :; done; }; } 2>&1)"
  read -r load _ </proc/loadavg
  cores="$(nproc 2>/dev/null || echo 1)"
  awk -v t="$times" -v load="$load" -v cores="$cores" 'BEGIN {
    split(t, f, " "); cpu = f[2] + f[3]; pace = 1
    if (cpu > 0 && f[1] / cpu > pace) pace = f[1] / cpu
    if (load / cores > pace) pace = load / cores
    if (pace > 10) pace = 10
    printf "%.2f", pace
  }'
}

if ! awk -v p="${KOVANE_TEST_PACE:-}" 'BEGIN { exit !(p + 0 >= 1) }'; then
  KOVANE_TEST_PACE="$(kovane_measure_pace)"
fi

scaled() { awk -v s="$1" -v p="$KOVANE_TEST_PACE" 'BEGIN { v = s * p; printf "%d", (v == int(v)) ? v : int(v) + 1 }'; }
polls() { awk -v s="$1" -v every="$2" -v p="$KOVANE_TEST_PACE" 'BEGIN { printf "%d", s * p / every + 1 }'; }
