#!/usr/bin/env bash
# A disk that fills while recording, on the real program core, capture engine, X server and sound
# server: the sessions folder is a small tmpfs of its own (in a private mount namespace, so nothing
# outside the test sees it), which another process fills to the last byte two seconds into a 1080p
# recording with both sounds. The recording stops early and lands in the library: its file plays to
# its end without a decoding error, its stored length is the file's, it holds what was recorded
# before the disk filled, and the notice says the disk was full and how much was kept. (When the
# disk guard's stop comes first and its finish cannot be written, the session is offered for
# recovery instead, and the recovered file must meet the same.)
set -uo pipefail
driver="$1"
if [ -z "${KOVANE_PRIVATE_MOUNTS:-}" ]; then
  if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null; then
    echo "needs root and unshare for a tmpfs of its own"
    exit 77
  fi
  KOVANE_PRIVATE_MOUNTS=1 exec unshare -m --propagation private "$0" "$@"
fi
source "$(dirname "$0")/host_driver_session.sh"
# The settings want the recordings folder inside the home folder.
work="$(mktemp -d "$HOME/kovane-full-disk.XXXXXX")"
data="$work/data"
recordings="$work/Recordings"
log="$work/log"
transcript="$work/transcript"
sessions="$data/sessions"
players=()
cleanup() {
  for pid in "${players[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  umount "$sessions" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$sessions"
# Room for a start (which wants 512 MiB free) and little more.
if ! mount -t tmpfs -o size=700m,mode=0700 kovane-full-disk "$sessions"; then
  echo "a tmpfs cannot be mounted here"
  exit 77
fi
sql() { sqlite3 "$data/library.sqlite3" "$1"; }
now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v + 0 >= lo && v + 0 <= hi) }'; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(a != "" && b != "" && d < 0.05 && d > -0.05) }'; }

# Moving pictures, and a tone that the system sound and the microphone both hear.
ffplay -loglevel quiet -noborder -left 0 -top 0 -f lavfi -i testsrc2=size=1280x720:rate=30 </dev/null \
  >/dev/null 2>&1 &
players+=($!)
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=660:sample_rate=48000" -f s16le -ac 2 - 2>/dev/null |
  pacat --device="$KOVANE_TEST_SINK" --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1 &
players+=($!)

: >"$transcript"
open_driver
settings="$(answer get_settings)"
document="${settings#'{"ok":true,"result":'}"
document="${document%'}'}"
document="$(printf '%s' "$document" | sed -e "s|\"recordings_dir\":\"[^\"]*\"|\"recordings_dir\":\"$recordings\"|")"
case "$(answer update_settings "{\"settings\":$document}")" in '{"ok":true'*) ;; *) fail "settings" ;; esac
display_id="$(field id "$(answer list_displays)")"
config="{\"source\":{\"type\":\"display\",\"display_id\":$display_id},\"resolution\":\"1080p\",\"fps\":30,"
config+='"quality":"high","codec":"h264","container":"mp4","bitrate_kbps":null,"keyframe_interval_seconds":2.0,'
config+="\"system_audio\":true,\"microphone\":true,\"microphone_id\":\"$KOVANE_TEST_MICROPHONE\","
config+='"microphone_noise_reduction":false,"show_cursor":true,"smooth_cursor":false,"cursor_track":true,'
config+='"title":"Full disk","camera":null,"effects":null}'

start_sent="$(now)"
started="$(answer start_recording "{\"config\":$config}")"
session="$(field session_id "$started")"
case "$started" in '{"ok":true'*'"state":"recording"'*) ;; *) fail "start: $started" ;; esac
sleep 2
# Another program takes every byte that is left.
dd if=/dev/zero of="$sessions/filler" bs=1M 2>/dev/null
filled="$(now)"

# The recording ends on its own: the failed write, or the disk guard.
state=""
for _ in $(seq "$(polls 60 0.5)"); do
  state="$(field state "$(answer get_recorder_state)")"
  case "$state" in completed | failed) break ;; esac
  sleep 0.5
done
case "$state" in completed | failed) ;; *) fail "the recording did not end on its own: $state" ;; esac
rm -f "$sessions/filler"

title="Full disk"
if [ "$state" = failed ]; then
  # The disk guard stopped it and its finish could not be written: offered, and recovered.
  echo "the disk guard's stop came first; recovering"
  case "$(answer list_recoverable_sessions)" in *"\"session_id\":\"$session\""*) ;; *) fail "not offered" ;; esac
  recovered="$(answer recover_session "{\"session_id\":\"$session\"}")"
  case "$recovered" in '{"ok":true'*'"status":"recovered"'*) ;; *) fail "recover_session: $recovered" ;; esac
  title="Full disk (Recovered)"
elif grep -q '"title":"Recording stopped"' "$transcript"; then
  # The failed write ended it: the notice names the full disk and the length kept.
  notice="$(grep -o '"notification":{"body":"[^"]*","title":"Recording stopped"' "$transcript")"
  case "$notice" in
    *'"body":"Only '*' of disk space is left. kovane capture stopped the recording after 00:00:0'[0-9]' to keep it safe. The recording was saved."'*) ;;
    *) fail "the notice: $notice" ;;
  esac
else
  echo "the disk guard's stop came first and its finish was written"
fi
close_driver

row="$(sql "SELECT file_path || '|' || duration FROM recordings WHERE title = '$title'")"
IFS='|' read -r file stored_duration <<<"$row"
[ -n "$file" ] && [ -f "$file" ] || fail "no recording in the library: '$row'"
if [ -n "$file" ] && [ -f "$file" ]; then
  errors="$(ffmpeg -nostdin -v error -i "$file" -fps_mode passthrough -enc_time_base -1 -f null - 2>&1)"
  [ -z "$errors" ] || fail "the file does not decode cleanly: $(printf '%s' "$errors" | head -c 600)"
  played="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")"
  near "$stored_duration" "$played" || fail "stored length $stored_duration, the file plays $played"
  # What came before the disk filled, and nothing after: at least a second of the two recorded
  # before the filler ran (a busy machine starts the pictures late), at most up to the filling.
  between "$played" 1 "$(awk -v s="$(seconds_between "$start_sent" "$filled")" 'BEGIN { print s + 0.6 }')" ||
    fail "the file plays $played s; the disk was full $(seconds_between "$start_sent" "$filled") s after the start"
  [ "$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file")" = aac ] ||
    fail "no sound track"
fi
leftover="$(cd "$sessions" && find . -mindepth 1 -type f)"
if [ -n "$leftover" ]; then
  # The Trash takes nothing from a tmpfs ("system internal mounts"): after a recovery the raw
  # capture stays in its session folder, as when the Trash refuses it anywhere.
  if [ "$state" != failed ] || [ "$(printf '%s\n' "$leftover" | grep -vc "^\./$session/")" != 0 ] ||
    ! grep -q "could not move recovered capture to Trash" "$log"; then
    fail "left in the sessions folder: $leftover"
  fi
fi

if [ "$failures" -ne 0 ]; then
  cat "$log"
  exit 1
fi
echo "full disk: the recording kept what was written before the disk filled"
