#!/usr/bin/env bash
# Recovery of sessions a crash cut short, on the real program core and native layer: a capture
# whose last fragment was cut off, journalled as still recording, is found at the next start,
# rebuilt into a regular movie in the recordings folder as "(Recovered)" and its raw file put in
# the Trash; so is one whose last fragment header has no data after it; a third one is discarded;
# an empty one is retired; one whose capture never got a fragment (its header alone) fails to
# recover, stays where it is and is offered again at the next start.
set -uo pipefail
driver="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/xdg-data" HOME="$work/home"
mkdir -p "$XDG_DATA_HOME" "$HOME"
data="$work/data"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A library with its recordings folder in the temporary home folder.
settings="$("$driver" --data "$data" get_settings 2>/dev/null)"
document="${settings#'{"ok":true,"result":'}"
document="${document%'}'}"
document="$(printf '%s' "$document" | sed "s|\"recordings_dir\":\"[^\"]*\"|\"recordings_dir\":\"$HOME/Recordings\"|")"
"$driver" --data "$data" update_settings "{\"settings\":$document}" >/dev/null 2>&1 || fail "settings"

# A fragmented capture of 3 s, its tail cut off as a kill would leave it.
capture() {
  local folder="$data/sessions/$1"
  mkdir -p "$folder"
  ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t 3 -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -c:a aac \
    -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4 "$folder/capture.mp4"
  local size
  size=$(stat -c %s "$folder/capture.mp4")
  truncate -s $((size - 2000)) "$folder/capture.mp4"
}
# A capture whose last fragment header was written and its data not: the file ends with it.
header_without_data() {
  capture "$1"
  local file="$data/sessions/$1/capture.mp4" data_at
  data_at="$(grep -obUa mdat "$file" | tail -n 1 | cut -d: -f1)"
  truncate -s $((data_at - 4)) "$file"
}
# What a capture killed before its first fragment holds: the movie's header and index, then the
# room kept for the index.
header_only() {
  local made="$work/header.mp4"
  ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=sample_rate=48000 -frames:v 0 \
    -t 0 -c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4 "$made"
  local ftyp moov
  ftyp=$((16#$(od -An -tx1 -N4 "$made" | tr -d ' \n')))
  moov=$((16#$(od -An -tx1 -j "$ftyp" -N4 "$made" | tr -d ' \n')))
  mkdir -p "$(dirname "$1")"
  head -c $((ftyp + moov)) "$made" >"$1"
  printf '\000\000\004\000free' >>"$1"
  head -c 1016 /dev/zero >>"$1"
}
journal() {  # id state config_json
  sqlite3 "$data/library.sqlite3" "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json,
    started_at, updated_at) VALUES ('$1', '$2', '$data/sessions/$1/capture.mp4',
    '{\"type\":\"area\",\"display_id\":1,\"rect\":{\"x\":0,\"y\":0,\"width\":1279.5,\"height\":719.4}}', '$3',
    '2026-03-01T09:05:03.000Z', '2026-03-01T09:05:03.000Z')"
}
config='{"source":{"type":"display","display_id":1},"resolution":"1080p","fps":30,"quality":"high","codec":"h264","container":"mp4","bitrate_kbps":null,"keyframe_interval_seconds":2.0,"system_audio":true,"microphone":true,"microphone_id":null,"microphone_noise_reduction":false,"show_cursor":true,"smooth_cursor":false,"cursor_track":false,"title":"Demo","camera":null,"effects":null}'
recovered_id=a1111111-1111-4111-8111-111111111111
discarded_id=b2222222-2222-4222-8222-222222222222
empty_id=c3333333-3333-4333-8333-333333333333
header_id=d4444444-4444-4444-8444-444444444444
headless_id=e5555555-5555-4555-8555-555555555555
capture "$recovered_id"
capture "$discarded_id"
mkdir -p "$data/sessions/$empty_id" && : >"$data/sessions/$empty_id/capture.mp4"
journal "$recovered_id" recording "$config"
journal "$discarded_id" paused "$config"
journal "$empty_id" stopping "$config"
header_only "$data/sessions/$header_id/capture.mp4"
journal "$header_id" recording "$config"
header_without_data "$headless_id"
journal "$headless_id" recording "${config/\"Demo\"/\"Cut\"}"

out="$(printf '%s\n' \
  list_recoverable_sessions \
  "recover_session {\"session_id\":\"$recovered_id\"}" \
  "discard_session {\"session_id\":\"$discarded_id\"}" \
  "recover_session {\"session_id\":\"$discarded_id\"}" \
  "recover_session {\"session_id\":\"$header_id\"}" \
  "recover_session {\"session_id\":\"$headless_id\"}" \
  list_recoverable_sessions |
  "$driver" --data "$data" - 2>"$work/log")"
answers=()
while IFS= read -r line; do
  case "$line" in *'"ok":'*) answers+=("$line") ;; esac
done <<<"$out"
[ "${#answers[@]}" = 7 ] || fail "seven answers expected, got: $out"

listed="${answers[0]}"
case "$listed" in
  *"\"last_state\":\"recording\",\"session_id\":\"$recovered_id\",\"source_label\":\"Area 1280×719\""*) ;;
  *) fail "listing: $listed" ;;
esac
case "$listed" in *"$empty_id"*) fail "the empty session was offered: $listed" ;; esac
case "$listed" in *"$header_id"*) ;; *) fail "the session with nothing playable was not offered: $listed" ;; esac
before_listing="${out%%'{"ok":'*}"
case "$before_listing" in *'"notification"'*) fail "a notice at start-up: $before_listing" ;; esac

# A recovered file plays to its end without a decoding error: a broken last fragment was cut off.
check_recovered() {  # ANSWER TITLE MIN_SECONDS MAX_SECONDS
  case "$1" in
    '{"ok":true,"result":{'*'"status":"recovered"'*"\"title\":\"$2 (Recovered)\""*) ;;
    *) fail "recover_session of $2 answered: $1" ;;
  esac
  local file="$HOME/Recordings/$2 (Recovered).mp4" duration errors
  [ -f "$file" ] || fail "no recovered file $file"
  duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2>/dev/null)"
  awk -v v="$duration" -v lo="$3" -v hi="$4" 'BEGIN { exit !(v != "" && v + 0 >= lo && v + 0 <= hi) }' ||
    fail "$2: recovered duration '$duration'"
  errors="$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1)"
  [ -z "$errors" ] || fail "$2: the recovered file does not decode cleanly: $errors"
  # A regular movie: its index comes before the media data.
  if ! head -c 4096 "$file" | grep -q moov; then fail "$2: the recovered file has no index up front"; fi
}
check_recovered "${answers[1]}" Demo 1.5 3.1
check_recovered "${answers[5]}" Cut 1.5 2.5
[ -e "$data/sessions/$recovered_id" ] && fail "the recovered session folder is still there"
[ -e "$data/sessions/$headless_id" ] && fail "the second recovered session folder is still there"
[ "$(ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null | grep -c capture)" = 3 ] ||
  fail "the two recovered captures and the discarded one are not all in the Trash: $(ls "$XDG_DATA_HOME/Trash/files")"

[ "${answers[2]}" = '{"ok":true,"result":null}' ] || fail "discard_session answered: ${answers[2]}"
case "${answers[3]}" in
  '{"error":{"code":"NotFound","message":"The unfinished recording could not be found."},"ok":false}') ;;
  *) fail "a discarded session was recovered: ${answers[3]}" ;;
esac
nothing_playable="The unfinished recording doesn't contain any playable video."
[ "${answers[4]}" = "{\"error\":{\"code\":\"RecoveryFailed\",\"message\":\"$nothing_playable\"},\"ok\":false}" ] ||
  fail "recovering the session with nothing playable answered: ${answers[4]}"
case "${answers[6]}" in
  '{"ok":true,"result":[{'*"\"session_id\":\"$header_id\""*'}]}') ;;
  *) fail "listing after the recoveries: ${answers[6]}" ;;
esac
[ -s "$data/sessions/$header_id/capture.mp4" ] || fail "the capture with nothing playable left its session folder"

# The next start offers it again, as it was.
again="$(printf 'list_recoverable_sessions\n' | "$driver" --data "$data" - 2>>"$work/log" | grep '"ok":')"
case "$again" in
  '{"ok":true,"result":[{'*"\"session_id\":\"$header_id\""*'}]}') ;;
  *) fail "listing at the next start: $again" ;;
esac

states="$(sqlite3 "$data/library.sqlite3" "SELECT id || ' ' || state || ' ' || COALESCE(last_state, '') ||
  ' ' || (recording_id IS NOT NULL) || ' ' || COALESCE(error, '') FROM recording_sessions ORDER BY id")"
expected="$recovered_id recovered recording 1 
$discarded_id discarded paused 0 
$empty_id empty stopping 0 
$header_id interrupted recording 0 $nothing_playable
$headless_id recovered recording 1 "
[ "$states" = "$expected" ] || fail "journal: $states"

if [ "$failures" -ne 0 ]; then
  cat "$work/log"
  exit 1
fi
echo "recovery: every session as expected"
