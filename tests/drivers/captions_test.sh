#!/usr/bin/env bash
# Captions through the program's core, its native layer and the speech engine: a recording whose
# microphone track holds a spoken sentence is transcribed on request, its progress reaches the
# page as events, the transcript is stored, and no speech file is left behind.
set -uo pipefail
driver="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
data="$work/data"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

echo "Captions are made on this computer from the sound of the recording." >"$work/script.txt"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=10 -f lavfi -i "flite=textfile=$work/script.txt:voice=rms" \
  -map 0:v -map 1:a -shortest -c:v libx264 -preset ultrafast -c:a aac "$work/take.mp4" || fail "no fixture"

# Captions on in the settings, then a recording in the library that points at the movie.
settings="$("$driver" --data "$data" get_settings 2>/dev/null)"
document="${settings#'{"ok":true,"result":'}"
document="${document%'}'}"
"$driver" --data "$data" update_settings "{\"settings\":${document/\"captions\":false/\"captions\":true}}" \
  >/dev/null 2>&1 || fail "captions could not be turned on"
sqlite3 "$data/library.sqlite3" "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, \
  microphone_enabled) VALUES ('take-1', '$work/take.mp4', 'Take', '2026-01-01T00:00:00.000Z', \
  '2026-01-01T00:00:00.000Z', 'completed', 1)" || fail "no recording row"

out="$("$driver" --data "$data" transcribe_recording '{"recording_id":"take-1","language":"en-US"}' 2>/dev/null)"
answer="$(printf '%s\n' "$out" | tail -n 1)"
case "$answer" in
  '{"ok":true,"result":{'*'"engine":"pocketsphinx"'*'"segments":[{'*'"text":"captions are made on this computer'*) ;;
  *) fail "transcribe_recording answered: $answer" ;;
esac
events="$(printf '%s\n' "$out" | grep -c '^{"event":"transcription://progress","payload":{"progress":[0-9.e-]*,"recording_id":"take-1"}}$')"
[ "$events" -ge 2 ] || fail "progress events: $(printf '%s\n' "$out" | head -n 3)"
printf '%s\n' "$out" | grep -o '"progress":[0-9.e-]*' | cut -d: -f2 | awk '
  { if ($1 < last || $1 > 0.99) bad = 1; last = $1 }
  END { exit bad }' || fail "progress did not rise within 0 to 0.99"

stored="$("$driver" --data "$data" get_transcript '{"recording_id":"take-1"}' 2>/dev/null)"
[ "${stored#'{"ok":true,"result":'}" = "${answer#'{"ok":true,"result":'}" ] || fail "stored: $stored"
[ -z "$(ls -A "$XDG_CACHE_HOME/com.kovane.capture/speech" 2>/dev/null)" ] || fail "a speech file was left behind"

nothing="$("$driver" --data "$data" cancel_transcription '{"recording_id":"take-1"}' 2>/dev/null)"
[ "$nothing" = '{"error":{"code":"NotFound","message":"Captions being made could not be found."},"ok":false}' ] ||
  fail "cancel without a job answered: $nothing"

[ "$failures" -eq 0 ] && echo "captions through the driver: ok"
exit $((failures > 0))
