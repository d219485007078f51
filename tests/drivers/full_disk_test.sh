#!/usr/bin/env bash
# A disk that fills while recording, on the real program core, capture engine, X server and sound
# server: the sessions folder is a small tmpfs of its own (in a private mount namespace, so nothing
# outside the test sees it), which another process fills to the last byte two seconds into a 1080p
# recording with both sounds. The recording stops early and lands in the library: its file plays to
# its end without a decoding error, its pictures and sound end together, its stored length is the
# file's, it holds what was recorded before the disk filled, it is branded as a regular movie, and
# one notice says the disk was full, how much space is left as it ends and how much was kept,
# whichever side noticed first (the failed write or the disk guard). (When the disk guard's stop
# comes first and its finish cannot be written, the session is offered for recovery instead, and
# the recovered file must meet the same.)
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
# Free bytes of a folder's volume, as an unprivileged user may use them.
free_bytes() { stat -f -c '%a %S' "$1" | awk '{ printf "%.0f", $1 * $2 }'; }
# A byte count as the program writes it ("0 bytes", "512 KB", "31 MB", "1.2 GB").
byte_text() {
  awk -v b="$1" 'BEGIN {
    if (b < 1000) { printf "%d bytes", b; exit }
    split("KB MB GB TB", unit, " "); v = b / 1000; i = 1
    while (v >= 1000 && i < 4) { v /= 1000; i++ }
    if (i < 3) printf "%.0f %s", v, unit[i]; else printf "%.1f %s", v, unit[i]
  }'
}
stream_duration() { ffprobe -v error -select_streams "$2" -show_entries stream=duration -of csv=p=0 "$1"; }

# What a regular MP4 of H.264 pictures and AAC sound is branded with.
reference="$work/reference.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x64:rate=30 -f lavfi -i sine -t 0.2 -c:v libx264 -c:a aac \
  "$reference" || fail "no reference movie"

# Moving pictures, and a tone that the system sound and the microphone both hear.
ffplay -loglevel quiet -noborder -left 0 -top 0 -f lavfi -i testsrc2=size=1280x720:rate=30 </dev/null \
  >/dev/null 2>&1 &
players+=($!)
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=660:sample_rate=48000" -f s16le -ac 2 - 2>/dev/null |
  pacat --device="$KOVANE_TEST_SINK" --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1 &
players+=($!)

: >"$transcript"
open_driver
change_settings -e "$(recordings_in "$recordings")" || fail "settings"
display_id="$(field id "$(answer list_displays)")"
config="{\"source\":{\"type\":\"display\",\"display_id\":$display_id},\"resolution\":\"1080p\",\"fps\":30,"
config+='"quality":"high","codec":"h264","container":"mp4","bitrate_kbps":null,"keyframe_interval_seconds":2.0,'
config+="\"system_audio\":true,\"microphone\":true,\"microphone_id\":\"$KOVANE_TEST_MICROPHONE\","
config+='"microphone_noise_reduction":false,"show_cursor":true,"smooth_cursor":false,"cursor_track":true,'
config+='"camera":null,"effects":null'

# Records until the disk guard or a failed write stops it, after another program has taken all but
# LEAVE bytes of the sessions folder's volume two seconds in; then checks the recording in the
# library and the one notice that said why it stopped.
fill_while_recording() {  # TITLE LEAVE
  local title="$1" leave="$2"
  : >"$transcript"
  local start_sent started session filled ended state
  start_sent="$(now)"
  started="$(answer start_recording "{\"config\":$config,\"title\":\"$title\"}}")"
  session="$(field session_id "$started")"
  case "$started" in '{"ok":true'*'"state":"recording"'*) ;; *) fail "$title: start: $started" ;; esac
  sleep 2
  if [ "$leave" = 0 ]; then
    dd if=/dev/zero of="$sessions/filler" bs=1M 2>/dev/null
  else
    dd if=/dev/zero of="$sessions/filler" bs=1M count=$((($(free_bytes "$sessions") - leave) >> 20)) 2>/dev/null
  fi
  filled="$(now)"

  # The recording ends on its own: the failed write, or the disk guard.
  state=""
  for _ in $(seq "$(polls 60 0.5)"); do
    state="$(field state "$(answer get_recorder_state)")"
    case "$state" in completed | failed) break ;; esac
    sleep 0.5
  done
  ended="$(now)"
  case "$state" in completed | failed) ;; *) fail "$title: the recording did not end on its own: $state" ;; esac
  # The notice that a full disk stopped it comes once the recording has ended: then the space left
  # is measured, before the filler goes.
  local stopped_notice='of disk space is left. kovane capture stopped the recording'
  for _ in $(seq "$(polls 20 0.25)"); do
    grep -q "\"notification\":{\"body\":\"Only [^\"]*$stopped_notice" "$transcript" && break
    sleep 0.25
    answer get_recorder_state >/dev/null
  done
  local left elsewhere
  left="$(free_bytes "$sessions")"
  elsewhere="$(free_bytes "$recordings")"
  [ "$elsewhere" -lt "$left" ] && left="$elsewhere"
  rm -f "$sessions/filler"

  local stored_title="$title" outcome
  if [ "$state" = failed ]; then
    # The disk guard stopped it and its finish could not be written: offered, and recovered.
    echo "$title: the disk guard's stop came first; recovering"
    case "$(answer list_recoverable_sessions)" in *"\"session_id\":\"$session\""*) ;; *) fail "$title: not offered" ;; esac
    local recovered
    recovered="$(answer recover_session "{\"session_id\":\"$session\"}")"
    case "$recovered" in '{"ok":true'*'"status":"recovered"'*) ;; *) fail "$title: recover_session: $recovered" ;; esac
    stored_title="$title (Recovered)"
    outcome="Recording couldn't be finished|The captured video was kept. Open kovane capture to recover it."
  elif grep -q '"title":"Recording stopped"' "$transcript"; then
    echo "$title: the failed write ended it"
    outcome="Recording stopped|The recording was saved."
  else
    echo "$title: the disk guard's stop came first and its finish was written"
    outcome="Disk space is critically low|The recording was saved."
  fi

  # One notice of the full disk, with the space left as the recording ended and the length kept;
  # the page hears the same.
  local notices message kept_text expected warnings
  notices="$(grep -o "\"notification\":{\"body\":\"Only [^\"]*$stopped_notice[^\"]*\",\"title\":\"[^\"]*\"" "$transcript")"
  [ "$(printf '%s\n' "$notices" | grep -c .)" = 1 ] || fail "$title: the full disk's notices: $notices"
  message="Only $(byte_text "$left") of disk space is left. kovane capture stopped the recording after"
  kept_text="$(printf '%s' "$notices" | sed -n 's/.* stopped the recording after \([0-9:]*\) to keep it safe.*/\1/p')"
  expected="\"notification\":{\"body\":\"$message $kept_text to keep it safe. ${outcome#*|}\",\"title\":\"${outcome%%|*}\""
  [ -n "$kept_text" ] && [ "$notices" = "$expected" ] ||
    fail "$title: the notice: $notices (the disk has $left bytes free)"
  warnings="$(grep -o '"storage://warning","payload":{[^}]*"level":"critical"[^}]*}' "$transcript")"
  case "$warnings" in
    *'"available_bytes":'"$left"',"level":"critical","message":"'"$message $kept_text"' to keep it safe."}') ;;
    *) fail "$title: the page's warning: $warnings (the disk has $left bytes free)" ;;
  esac
  [ "$(printf '%s\n' "$warnings" | grep -c .)" = 1 ] || fail "$title: the page's warnings: $warnings"

  local row file stored_duration
  row="$(sql "SELECT file_path || '|' || duration FROM recordings WHERE title = '$stored_title'")"
  IFS='|' read -r file stored_duration <<<"$row"
  if [ -z "$file" ] || [ ! -f "$file" ]; then
    fail "$title: no recording in the library: '$row'"
  else
    local errors played last kept_seconds pictures sound
    errors="$(ffmpeg -nostdin -v error -i "$file" -fps_mode passthrough -enc_time_base -1 -f null - 2>&1)"
    [ -z "$errors" ] || fail "$title: the file does not decode cleanly: $(printf '%s' "$errors" | head -c 600)"
    played="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")"
    near "$stored_duration" "$played" || fail "$title: stored length $stored_duration, the file plays $played"
    # What came before the disk filled (or before the guard stopped it), and nothing after: at least
    # a second of the two recorded before the filler ran (a busy machine starts the pictures late).
    last="$filled"
    [ "$leave" = 0 ] || last="$ended"
    between "$played" 1 "$(awk -v s="$(seconds_between "$start_sent" "$last")" 'BEGIN { print s + 0.6 }')" ||
      fail "$title: the file plays $played s; it had to stop $(seconds_between "$start_sent" "$last") s after the start"
    [ "$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file")" = aac ] ||
      fail "$title: no sound track"
    # The length the notice gave, in whole seconds, is what plays.
    kept_seconds="$(printf '%s' "$kept_text" | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')"
    between "$played" "$kept_seconds" "$(awk -v k="$kept_seconds" 'BEGIN { print k + 1.02 }')" ||
      fail "$title: the notice says $kept_text were kept, the file plays $played s"
    # Pictures and sound end together: within an AAC frame (and a picture's rounding).
    pictures="$(stream_duration "$file" v:0)"
    sound="$(stream_duration "$file" a:0)"
    between "$(seconds_between "$pictures" "$sound")" -0.025 0.025 ||
      fail "$title: the pictures end at $pictures s, the sound at $sound s"
    # A regular movie says so by its brands, as one FFmpeg writes: tag editors refuse "iso5".
    [ "$(brands "$file")" = "$(brands "$reference")" ] ||
      fail "$title: the brands: $(brands "$file"), not $(brands "$reference")"
  fi
  local leftover
  leftover="$(cd "$sessions" && find . -mindepth 1 -type f)"
  if [ -n "$leftover" ]; then
    # The Trash takes nothing from a tmpfs ("system internal mounts"): after a recovery the raw
    # capture stays in its session folder, as when the Trash refuses it anywhere.
    if [ "$state" != failed ] || [ "$(printf '%s\n' "$leftover" | grep -vc "^\./$session/")" != 0 ] ||
      ! grep -q "could not move recovered capture to Trash" "$log"; then
      fail "$title: left in the sessions folder: $leftover"
    fi
    rm -rf "${sessions:?}/$session"
  fi
  answer acknowledge_recorder >/dev/null
}

# Every byte taken: the capture's write fails first, or the disk guard's tick.
fill_while_recording "Full disk" 0
# 64 MiB left, below the critical floor: the disk guard's stop, whose finish has room.
fill_while_recording "Nearly full disk" $((64 << 20))
close_driver

if [ "$failures" -ne 0 ]; then
  cat "$log"
  exit 1
fi
echo "full disk: the recording kept what was written before the disk filled"
