# Sourced by the scripts that drive the host driver one command at a time on the test script's X
# server and sound server. The script sets, before calling these: driver (the host driver),
# data (its data folder), log (where it writes its errors) and transcript (every line it prints).

if [ -z "${DISPLAY:-}" ] || [ -z "${KOVANE_TEST_SINK:-}" ] || [ -z "${KOVANE_TEST_MICROPHONE:-}" ]; then
  echo "needs the test script's X server and sound server"
  exit 77
fi

. "$(dirname "${BASH_SOURCE[0]}")/../support/pace.sh"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# One driver process at a time, reading a command a line.
open_driver() {
  coproc DRV { exec "$driver" --data "$data" - 2>>"$log"; }
  driver_pid=$DRV_PID
}
close_driver() {
  exec {DRV[1]}>&-
  wait "$driver_pid" 2>/dev/null
}

# Sends a line and prints every line the driver printed up to its answer (events, notices and
# logs first), each also to the transcript. The coprocess's pipes are not open in a pipeline's
# subshell: take the output whole into a variable first.
call() {
  echo "$*" >&"${DRV[1]}"
  local line
  while IFS= read -r -t "$(scaled 120)" line <&"${DRV[0]}"; do
    echo "$line" >>"$transcript"
    echo "$line"
    case "$line" in '{"ok":'* | '{"error":'*) return 0 ;; esac
  done
  echo "no answer to $1"
  return 1
}
# The same, printing the answer alone.
answer() {
  local printed status
  printed="$(call "$@")"
  status=$?
  printf '%s\n' "$printed" | tail -n 1
  return "$status"
}

# Changes the stored settings through the open driver: its arguments are sed's, applied to the
# settings' JSON text. Fails when the driver refuses the result.
change_settings() {
  local settings document
  settings="$(answer get_settings)" || return 1
  document="${settings#'{"ok":true,"result":'}"
  document="${document%'}'}"
  document="$(printf '%s' "$document" | sed "$@")"
  case "$(answer update_settings "{\"settings\":$document}")" in '{"ok":true'*) return 0 ;; *) return 1 ;; esac
}
# The sed expression that puts the recordings in folder $1.
recordings_in() {
  printf 's|"recordings_dir":"[^"]*"|"recordings_dir":"%s"|' "$1"
}

field() {  # the first "KEY":VALUE of a JSON text, the value without quotes
  printf '%s' "$2" | grep -o "\"$1\":\"\\?[^\",}]*" | head -n 1 | sed "s/^\"$1\":\"\\?//"
}

# The brands of a movie's file type box: the major one, then the compatible ones.
brands() {
  local size
  [ "$(dd if="$1" bs=1 skip=4 count=4 2>/dev/null)" = ftyp ] || return 0
  size="$(od -An -tu4 --endian=big -N4 "$1" | tr -d ' ')"
  { dd if="$1" bs=1 skip=8 count=4 2>/dev/null; dd if="$1" bs=1 skip=16 count=$((size - 16)) 2>/dev/null; } |
    fold -w4 | paste -sd' '
}
