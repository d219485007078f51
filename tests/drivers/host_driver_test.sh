#!/usr/bin/env bash
# The headless host driver starts the core on a fresh data folder, answers one command per run
# with the command layer's exact texts, prints emitted events before the answer and keeps the
# library between runs; with "-" it runs the lines of its standard input in one process; commands
# that need the main loop answer, and one that never does is cut off at its time limit.
set -uo pipefail
. "$(dirname "$0")/../support/pace.sh"
driver="$1"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
failures=0

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT COMMAND [ARGS]
check() {
  local name="$1" want_status="$2" want="$3"
  shift 3
  local got status
  got="$("$driver" --data "$data" "$@" 2>/dev/null)"
  status=$?
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: status $status, printed:"
    echo "$got"
    echo "expected status $want_status and:"
    echo "$want"
    failures=$((failures + 1))
  fi
}

check "unknown name" 1 '{"error":"Command Get_recording not found","ok":false}' Get_recording '{}'
check "missing key" 1 \
  '{"error":"invalid args `id` for command `get_recording`: command get_recording missing required key id","ok":false}' \
  get_recording '{}'
check "wrong type" 1 \
  '{"error":"invalid args `id` for command `get_recording`: invalid type: integer `5`, expected a string","ok":false}' \
  get_recording '{"id":5}'
check "identifier shape" 1 '{"error":{"code":"InvalidRequest","message":"Invalid identifier."},"ok":false}' \
  get_recording '{"id":"../etc"}'
check "arguments not an object" 2 '' get_recording '[1]'
check "arguments not JSON" 2 '' get_recording '{"id":'
check "no command" 2 ''

# A command that changes something: its event comes first, and the change outlives the run.
settings="$("$driver" --data "$data" get_settings 2>/dev/null)"
case "$settings" in
  '{"ok":true,"result":{'*) ;;
  *) echo "FAIL get_settings printed: $settings"; failures=$((failures + 1)) ;;
esac
document="${settings#'{"ok":true,"result":'}"
document="${document%'}'}"
changed="${document/\"allow_url_actions\":false/\"allow_url_actions\":true}"
updated="$("$driver" --data "$data" update_settings "{\"settings\":$changed}" 2>/dev/null)"
first="$(printf '%s\n' "$updated" | head -n 1)"
last="$(printf '%s\n' "$updated" | tail -n 1)"
case "$first" in
  '{"event":"settings://changed","payload":{'*'"allow_url_actions":true'*) ;;
  *) echo "FAIL update_settings emitted: $first"; failures=$((failures + 1)) ;;
esac
case "$last" in
  '{"ok":true,"result":{'*) ;;
  *) echo "FAIL update_settings answered: $last"; failures=$((failures + 1)) ;;
esac
check "settings kept between runs" 0 "{\"ok\":true,\"result\":$changed}" get_settings

# Once the core has ended, the library file alone holds the change: its journal was written back
# and removed, so a copy of that one file (a backup, a move) has it.
for side in library.sqlite3-wal library.sqlite3-shm; do
  if [ -e "$data/$side" ]; then echo "FAIL $side left after the core ended"; failures=$((failures + 1)); fi
done
mkdir "$data/copy"
cp "$data/library.sqlite3" "$data/copy/"
kept="$(sqlite3 "$data/copy/library.sqlite3" "SELECT count(*) FROM app_settings WHERE value_json LIKE '%\"allow_url_actions\":true%'" 2>&1)"
[ "$kept" = 1 ] || { echo "FAIL the library file alone holds: $kept"; failures=$((failures + 1)); }

# Several commands in one process: blank and comment lines skipped, arguments optional, a bad
# line answered and passed over, the exit status telling that one command failed.
script='# the recorder of a fresh process
list_recoverable_sessions

list_recoverable_sessions {}
get_recording {"id":
  get_recording   {"id":"../etc"}
get_settings'
got="$(printf '%s\n' "$script" | "$driver" --data "$data" - 2>/dev/null)"
status=$?
answers="$(printf '%s\n' "$got" | grep -c '"ok":')"
bad="$(printf '%s\n' "$got" | grep -c '^{"error":"bad line: get_recording {\\"id\\":","ok":false}$')"
refused="$(printf '%s\n' "$got" | grep -c '^{"error":{"code":"InvalidRequest","message":"Invalid identifier."},"ok":false}$')"
last="$(printf '%s\n' "$got" | tail -n 1)"
if [ "$status" != 1 ] || [ "$answers" != 5 ] || [ "$bad" != 1 ] || [ "$refused" != 1 ] ||
  [ "$last" != "{\"ok\":true,\"result\":$changed}" ]; then
  echo "FAIL standard input mode: status $status, printed:"
  echo "$got"
  failures=$((failures + 1))
fi
if ! printf 'get_settings\n' | "$driver" --data "$data" - >/dev/null 2>&1; then
  echo "FAIL standard input mode: a run of successful commands did not exit 0"
  failures=$((failures + 1))
fi
check "arguments after -" 2 '' - '{}'

# Commands that need the main loop answer as in the program: a screenshot on default settings is
# copied to the clipboard. One that never answers (an area selection nobody makes) is reported once
# its time is up (3 s on an idle machine, long enough for the screenshot), and the next line still
# runs.
if [ -n "${DISPLAY:-}" ]; then
  display="$("$driver" --data "$data" list_displays 2>/dev/null | sed -n 's/.*"id":\([0-9]*\).*/\1/p')"
  script="take_screenshot {\"request\":{\"source\":{\"type\":\"display\",\"display_id\":$display}}}
select_area {\"aspect_ratio\":\"free\"}
get_settings"
  limit="$(scaled 3)"
  got="$(printf '%s\n' "$script" | timeout "$(scaled 60)" "$driver" --data "$data" --timeout "$limit" - 2>/dev/null)"
  status=$?
  shot="$(printf '%s\n' "$got" | grep -c '^{"ok":true,"result":{"created_at":')"
  late="$(printf '%s\n' "$got" | grep -c "^{\"error\":\"no answer within $limit s\",\"ok\":false}\$")"
  last="$(printf '%s\n' "$got" | tail -n 1)"
  if [ "$status" != 1 ] || [ "$shot" != 1 ] || [ "$late" != 1 ] || [ "$last" != "{\"ok\":true,\"result\":$changed}" ]; then
    echo "FAIL main-loop commands: status $status, printed:"
    echo "$got"
    failures=$((failures + 1))
  fi
  check "a time limit that is no number" 2 '' --timeout soon get_settings
fi

# Actions run as the tray, shortcuts and links run them: their log lines, navigations and notices
# print as they happen, then the end of the action.
check "an action that navigates" 0 '{"log":{"level":"info","message":"action: OpenSettings","target":"kovane_capture_lib::platform::actions"}}
{"event":"app://navigate","payload":{"route":"/settings"}}
{"ok":true,"result":null}' action OpenSettings
check "an unknown action" 1 '{"error":"unknown action openSettings","ok":false}' action openSettings
check "an action without a name" 2 '' action
got="$(printf 'action Quit\nget_recorder_state\n' | "$driver" --data "$data" - 2>/dev/null | grep -c -e '^{"quit":true}$' -e '"state":"idle"')"
[ "$got" = 2 ] || { echo "FAIL an action among commands on standard input"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "host-driver: every answer as expected"
