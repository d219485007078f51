#!/usr/bin/env bash
# One request per input line, one reply per output line, in order; blank lines are skipped and
# main-thread methods are answered while the driver's main loop runs.
set -euo pipefail
driver="$1"

actual="$(printf '%s\n' \
  '{"method":"capture_status"}' \
  '' \
  'not json' \
  '{"method":"Capture_Status"}' \
  '{"method":"update_toolbar","params":{"state":"recording","microphone_enabled":true}}' \
  '{"method":"pin_image","params":{"path":"/tmp/shot.png"}}' \
  '{"method":"pin_image"}' |
  "$driver" 2>/dev/null)"

expected='{"ok":true,"result":{"state":"idle","session_id":null,"elapsed_seconds":0.0}}
{"ok":false,"error":{"code":"InvalidRequest","message":"Request is not valid JSON"}}
{"ok":false,"error":{"code":"InvalidRequest","message":"Unknown method '"'"'Capture_Status'"'"'"}}
{"ok":true,"result":null}
{"ok":false,"error":{"code":"IoError","message":"That image could not be opened"}}
{"ok":false,"error":{"code":"InvalidRequest","message":"Missing parameter '"'"'path'"'"'"}}'

if [ "$actual" != "$expected" ]; then
  echo "native-driver printed:"
  echo "$actual"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "native-driver: 6 replies as expected"
