#!/usr/bin/env bash
# Recordings on the real program core, capture engine, X server and sound server, driven through
# the host driver one command at a time: a display recorded with both sounds and a pause, an area
# and a window, each stopped into the library (file, row, one merged sound track, thumbnail, cursor
# track, journal, events); then a recorder killed mid-recording, whose session the next start
# offers and recovers into a playable recording.
set -uo pipefail
driver="$1"
source "$(dirname "$0")/host_driver_session.sh"
# The settings want the recordings folder inside the home folder.
work="$(mktemp -d "$HOME/kovane-recording.XXXXXX")"
data="$work/data"
recordings="$work/Recordings"
log="$work/log"
transcript="$work/transcript"
players=()
cleanup() {
  # SIGKILL: ffplay exits from its SIGTERM handler, which can hang on a lock held by the interrupted code.
  for pid in "${players[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
sql() { sqlite3 "$data/library.sqlite3" "$1"; }
streams() {  # codec names of one kind of stream, one a line
  ffprobe -v error -select_streams "$2" -show_entries stream=codec_name -of csv=p=0 "$1" 2>/dev/null
}
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v + 0 >= lo && v + 0 <= hi) }'; }
now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }
tone() {  # a tone into the null sink until the test ends, whose monitor is the system sound
  # The player's end ends the generator too (its next write finds the pipe closed).
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=660:sample_rate=48000" -f s16le -ac 2 - 2>/dev/null |
    pacat --device="$KOVANE_TEST_SINK" --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1 &
  players+=($!)
}

# What a regular MP4 of H.264 pictures and AAC sound is branded with, as FFmpeg writes one.
reference="$work/reference.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x64:rate=30 -f lavfi -i sine -t 0.2 -c:v libx264 -c:a aac \
  "$reference" || fail "no reference movie"

# The library's recordings folder in the temporary tree, the cursor track kept.
open_driver
change_settings -e "$(recordings_in "$recordings")" -e 's|"cursor_track":false|"cursor_track":true|' || fail "settings"
display_id="$(field id "$(answer list_displays)")"
[ -n "$display_id" ] || fail "no display listed"

config() {  # SOURCE_JSON MICROPHONE
  printf '{"source":%s,"resolution":"1080p","fps":30,"quality":"medium","codec":"h264","container":"mp4",%s' "$1" \
    '"bitrate_kbps":null,"keyframe_interval_seconds":2.0,"system_audio":true,'
  printf '"microphone":%s,"microphone_id":"%s","microphone_noise_reduction":false,"show_cursor":true,' "$2" \
    "$KOVANE_TEST_MICROPHONE"
  printf '"smooth_cursor":false,"cursor_track":true,"title":null,"camera":null,"effects":null}'
}

# Checks the stored recording of a session: row, file, one sound track, thumbnail, cursor track,
# journal, folder. Leaves the file's path in $stored.
check_stored() {  # NAME SESSION_ID WIDTH HEIGHT MIN_SECONDS MAX_SECONDS
  local name="$1" session="$2"
  local row file thumbnail cursor recording_id size
  stored=""
  row="$(sql "SELECT id || '|' || file_path || '|' || COALESCE(thumbnail_path, '') || '|' ||
    COALESCE(cursor_track_path, '') || '|' || width || 'x' || height FROM recordings WHERE session_id = '$session'")"
  IFS='|' read -r recording_id file thumbnail cursor size <<<"$row"
  [ -n "$recording_id" ] || {
    fail "$name: no library row for session $session"
    return
  }
  [ "$(dirname "$file")" = "$recordings" ] || fail "$name: stored at $file"
  [ -f "$file" ] || fail "$name: no file at $file"
  [ "$(streams "$file" v)" = h264 ] || fail "$name: video streams '$(streams "$file" v)'"
  [ "$(streams "$file" a)" = aac ] || fail "$name: sound streams '$(streams "$file" a | tr '\n' ' ')'"
  # No longer fragmented, and branded so: tag editors refuse a movie branded "iso5".
  [ "$(brands "$file")" = "$(brands "$reference")" ] || fail "$name: brands $(brands "$file")"
  local probed
  probed="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$file")"
  [ "$probed" = "$size" ] || fail "$name: the row says $size, the file $probed"
  [ "$probed" = "$3x$4" ] || fail "$name: size $probed, expected $3x$4"
  local seconds
  seconds="$(duration "$file")"
  between "$seconds" "$5" "$6" || fail "$name: duration $seconds, expected $5 to $6"
  # The tone is in the one sound track.
  local loudness
  loudness="$(ffmpeg -hide_banner -nostats -i "$file" -map 0:a:0 -af volumedetect -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-\?[0-9.]*\) dB/\1/p')"
  between "$loudness" -60 0 || fail "$name: the tone is missing (mean volume '$loudness')"
  [ -n "$thumbnail" ] && [ -s "$thumbnail" ] || fail "$name: no thumbnail ('$thumbnail')"
  # The pointer rests in the middle of the screen: only the display's track has samples to keep.
  if [ "$name" = display ]; then
    [ -n "$cursor" ] && [ -s "$cursor" ] || fail "$name: no cursor track ('$cursor')"
    case "$cursor" in *"$session"*) ;; *) fail "$name: cursor track not named after the session: $cursor" ;; esac
  fi
  [ "$(sql "SELECT state || ' ' || recording_id FROM recording_sessions WHERE id = '$session'")" = \
    "completed $recording_id" ] || fail "$name: journal $(sql "SELECT * FROM recording_sessions WHERE id = '$session'")"
  [ -e "$data/sessions/$session" ] && fail "$name: the session folder is still there: $(ls "$data/sessions/$session")"
  stored="$file"
}

# A display with both sounds, paused for 1.5 s of its 5. Its length lies between what the calls'
# sending and answering allow, which a loaded machine stretches (the first picture may also come
# a little after the start's answer); the pause is cut out of it.
: >"$transcript"
tone
start_sent="$(now)"
started="$(answer start_recording "{\"config\":$(config "{\"type\":\"display\",\"display_id\":$display_id}" true)}")"
start_answered="$(now)"
session="$(field session_id "$started")"
case "$started" in '{"ok":true'*'"state":"recording"'*) ;; *) fail "display start: $started" ;; esac
sleep 2
pause_sent="$(now)"
case "$(answer pause_recording)" in *'"state":"paused"'*) ;; *) fail "pause" ;; esac
pause_answered="$(now)"
sleep 1.5
resume_sent="$(now)"
case "$(answer resume_recording)" in *'"state":"recording"'*) ;; *) fail "resume" ;; esac
resume_answered="$(now)"
sleep 1.5
stop_sent="$(now)"
stopped="$(answer stop_recording)"
stop_answered="$(now)"
shortest="$(sum "$(seconds_between "$start_answered" "$pause_sent")" "$(seconds_between "$resume_answered" "$stop_sent")")"
longest="$(sum "$(seconds_between "$start_sent" "$pause_answered")" "$(seconds_between "$resume_sent" "$stop_answered")")"
case "$stopped" in '{"ok":true'*'"state":"completed"'*) ;; *) fail "display stop: $stopped" ;; esac
states="$(grep '^{"event":"recorder://state"' "$transcript" | grep -o '"state":"[a-z]*"' | sed 's/"state":"//; s/"//' |
  uniq | tr '\n' ' ')"
[ "$states" = "preparing recording paused recording stopping finalizing processing completed " ] ||
  fail "display states: $states"
grep -q '^{"event":"library://changed","payload":{"kind":"recordings"}}' "$transcript" ||
  fail "no library://changed for the display recording"
grep -q '^{"event":"recorder://metrics"' "$transcript" || fail "no recorder://metrics while recording"
displays="$(answer list_displays)"
check_stored display "$session" "$(field pixel_width "$displays")" "$(field pixel_height "$displays")" \
  "$(sum "$shortest" -1)" "$(sum "$longest" 0.3)"
display_file="$stored"
[ "$(sql "SELECT microphone_enabled || audio_enabled FROM recordings WHERE session_id = '$session'")" = 11 ] ||
  fail "display: sound flags"
case "$(answer get_recorder_state)" in *'"state":"completed"'*) ;; *) fail "the recorder did not rest in completed" ;; esac

# An area of 601×347 at an odd place: a movie of 600×346, narrower than a thumbnail (whose making
# once overran the heap at such widths).
: >"$transcript"
start_sent="$(now)"
started="$(answer start_recording "{\"config\":$(config "{\"type\":\"area\",\"display_id\":$display_id,\"rect\":{\"x\":37,\"y\":23,\"width\":601,\"height\":347}}" false)}")"
start_answered="$(now)"
session="$(field session_id "$started")"
case "$started" in '{"ok":true'*) ;; *) fail "area start: $started" ;; esac
sleep 2.5
stop_sent="$(now)"
case "$(answer stop_recording)" in '{"ok":true'*'"state":"completed"'*) ;; *) fail "area stop" ;; esac
stop_answered="$(now)"
check_stored area "$session" 600 346 "$(sum "$(seconds_between "$start_answered" "$stop_sent")" -1)" \
  "$(sum "$(seconds_between "$start_sent" "$stop_answered")" 0.3)"
area_file="$stored"

# A window of another program.
ffplay -loglevel quiet -noborder -left 100 -top 100 -window_title "kovane recorder window" -f lavfi \
  -i testsrc2=size=320x240:rate=30 </dev/null >/dev/null 2>&1 &
window_player=$!
players+=($window_player)
window_id=""
for _ in $(seq 1 "$(polls 30 0.1)"); do
  window_id="$(xwininfo -name "kovane recorder window" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
  [ -n "$window_id" ] && break
  sleep 0.1
done
if [ -z "$window_id" ]; then
  fail "the test window did not appear"
else
  : >"$transcript"
  start_sent="$(now)"
  started="$(answer start_recording "{\"config\":$(config "{\"type\":\"window\",\"window_id\":$((window_id))}" false)}")"
  start_answered="$(now)"
  session="$(field session_id "$started")"
  case "$started" in '{"ok":true'*) ;; *) fail "window start: $started" ;; esac
  sleep 2.5
  stop_sent="$(now)"
  case "$(answer stop_recording)" in '{"ok":true'*'"state":"completed"'*) ;; *) fail "window stop" ;; esac
  stop_answered="$(now)"
  check_stored window "$session" 320 240 "$(sum "$(seconds_between "$start_answered" "$stop_sent")" -1)" \
    "$(sum "$(seconds_between "$start_sent" "$stop_answered")" 0.3)"
fi
[ "$display_file" != "$area_file" ] || fail "two recordings share one file"
close_driver

# A recorder killed 5 s into a recording of a still screen: the fragments written so far are
# offered and recovered, the last picture lasting as long as the sound.
kill -KILL "$window_player" 2>/dev/null
open_driver
: >"$transcript"
start_sent="$(now)"
started="$(answer start_recording "{\"config\":$(config "{\"type\":\"display\",\"display_id\":$display_id}" true)}")"
killed="$(field session_id "$started")"
sleep 5
kill -9 "$driver_pid"
killed_at="$(now)"
wait "$driver_pid" 2>/dev/null
[ "$(sql "SELECT state FROM recording_sessions WHERE id = '$killed'")" = recording ] ||
  fail "the killed session was journalled as $(sql "SELECT state FROM recording_sessions WHERE id = '$killed'")"
open_driver
listed="$(answer list_recoverable_sessions)"
case "$listed" in *"\"session_id\":\"$killed\""*) ;; *) fail "the killed session is not offered: $listed" ;; esac
recovered="$(answer recover_session "{\"session_id\":\"$killed\"}")"
case "$recovered" in '{"ok":true'*'(Recovered)'*) ;; *) fail "recover_session answered: $recovered" ;; esac
file="$(field file_path "$recovered")"
[ -f "$file" ] || fail "no recovered file at '$file'"
[ "$(streams "$file" v)" = h264 ] || fail "the recovered file has no video"
[ "$(brands "$file")" = "$(brands "$reference")" ] || fail "the recovered file's brands: $(brands "$file")"
# What the fragments on disk hold: some of the recording (a loaded machine writes them late),
# never more than it lasted.
between "$(duration "$file")" 0.5 "$(sum "$(seconds_between "$start_sent" "$killed_at")" 0.5)" ||
  fail "recovered duration $(duration "$file")"
picture="$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$file")"
sound="$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$file")"
between "$(seconds_between "$picture" "$sound")" -0.25 0.25 || fail "recovered picture $picture s, sound $sound s"
ffmpeg -v error -i "$file" -f null - 2>"$work/decode" || fail "the recovered file does not decode: $(head -c 300 "$work/decode")"
[ "$(sql "SELECT state FROM recording_sessions WHERE id = '$killed'")" = recovered ] || fail "journal after recovery"
[ "$(answer list_recoverable_sessions)" = '{"ok":true,"result":[]}' ] || fail "a recovered session is still offered"
close_driver

if [ "$failures" -ne 0 ]; then
  tail -n 60 "$log"
  exit 1
fi
echo "recording: display, area, window and a killed recorder as expected"
