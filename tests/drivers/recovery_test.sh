#!/usr/bin/env bash
# Recovery of sessions a crash cut short, on the real program core and native layer: a capture
# whose last fragment was cut off, journalled as still recording, is found at the next start,
# rebuilt into a regular movie in the recordings folder as "(Recovered)" and its raw file put in
# the Trash; a second one is discarded; an empty one is retired; one whose capture never got a
# fragment (its header alone) is settled at the start, its capture in the Trash, never offered.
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
capture "$recovered_id"
capture "$discarded_id"
mkdir -p "$data/sessions/$empty_id" && : >"$data/sessions/$empty_id/capture.mp4"
journal "$recovered_id" recording "$config"
journal "$discarded_id" paused "$config"
journal "$empty_id" stopping "$config"
header_only "$data/sessions/$header_id/capture.mp4"
journal "$header_id" recording "$config"

out="$(printf '%s\n' \
  list_recoverable_sessions \
  "recover_session {\"session_id\":\"$recovered_id\"}" \
  "discard_session {\"session_id\":\"$discarded_id\"}" \
  "recover_session {\"session_id\":\"$discarded_id\"}" \
  list_recoverable_sessions |
  "$driver" --data "$data" - 2>"$work/log")"
answers=()
while IFS= read -r line; do
  case "$line" in *'"ok":'*) answers+=("$line") ;; esac
done <<<"$out"
[ "${#answers[@]}" = 5 ] || fail "five answers expected, got: $out"

listed="${answers[0]}"
case "$listed" in
  *"\"last_state\":\"recording\",\"session_id\":\"$recovered_id\",\"source_label\":\"Area 1280×719\""*) ;;
  *) fail "listing: $listed" ;;
esac
case "$listed" in *"$empty_id"*) fail "the empty session was offered: $listed" ;; esac
case "$listed" in *"$header_id"*) fail "the session with nothing playable was offered: $listed" ;; esac
case "$out" in
  *'{"notification":{"body":"It held no playable video. Its data was moved to the Trash.","title":"Unfinished recording couldn'"'"'t be recovered"}}'*) ;;
  *) fail "no notice of the settled session: $out" ;;
esac

recovered="${answers[1]}"
case "$recovered" in
  '{"ok":true,"result":{'*'"status":"recovered"'*'"title":"Demo (Recovered)"'*) ;;
  *) fail "recover_session answered: $recovered" ;;
esac
file="$HOME/Recordings/Demo (Recovered).mp4"
[ -f "$file" ] || fail "no recovered file in the recordings folder"
duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2>/dev/null)"
case "$duration" in 2.* | 3.*) ;; *) fail "recovered duration: '$duration'" ;; esac
# A regular movie: its index comes before the media data.
if ! head -c 4096 "$file" | grep -q moov; then fail "the recovered file has no index up front"; fi
[ -e "$data/sessions/$recovered_id" ] && fail "the recovered session folder is still there"
[ "$(ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null | grep -c capture)" = 3 ] ||
  fail "the recovered, discarded and unplayable captures are not all in the Trash: $(ls "$XDG_DATA_HOME/Trash/files")"

[ "${answers[2]}" = '{"ok":true,"result":null}' ] || fail "discard_session answered: ${answers[2]}"
case "${answers[3]}" in
  '{"error":{"code":"NotFound","message":"The unfinished recording could not be found."},"ok":false}') ;;
  *) fail "a discarded session was recovered: ${answers[3]}" ;;
esac
[ "${answers[4]}" = '{"ok":true,"result":[]}' ] || fail "final listing: ${answers[4]}"

states="$(sqlite3 "$data/library.sqlite3" "SELECT id || ' ' || state || ' ' || COALESCE(last_state, '') ||
  ' ' || (recording_id IS NOT NULL) FROM recording_sessions ORDER BY id")"
expected="$recovered_id recovered recording 1
$discarded_id discarded paused 0
$empty_id empty stopping 0
$header_id empty recording 0"
[ "$states" = "$expected" ] || fail "journal: $states"

if [ "$failures" -ne 0 ]; then
  cat "$work/log"
  exit 1
fi
echo "recovery: every session as expected"
