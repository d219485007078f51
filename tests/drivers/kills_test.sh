#!/usr/bin/env bash
# The program's host core killed (SIGKILL) at moments of a recording, of an export and of a delete,
# then started again as a relaunch would, on the real capture engine, X server and sound server:
# early in a recording, in its middle, at each step of its finish, during an export, and between
# the Trash's entry and the move of the file into the Trash. After each kill the next start offers
# the session (its recovery keeps what was captured; one with nothing to play stays offered until
# the user discards it) or has it in the library already; no half file is visible in the recordings
# folder; every library row has its whole file; a third start offers nothing.
set -uo pipefail
driver="$1"
trash_step_kill="$2"  # a library that kills the process as a file moves into the Trash
source "$(dirname "$0")/host_driver_session.sh"
work="$(mktemp -d "$HOME/kovane-kills.XXXXXX")"
players=()
cleanup() {
  for pid in "${players[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
at_least() { awk -v v="$1" -v lo="$2" 'BEGIN { exit !(v != "" && v + 0 >= lo) }'; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null; }
# A movie that holds a picture and reads and decodes to its end without an error (the null
# output's own complaints about pictures at capture times are not the file's); a recording killed in
# its first second on a loaded machine may rightly keep a single picture.
whole_movie() {
  [ -n "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_type -of csv=p=0 "$1" 2>/dev/null)" ] &&
    [ -z "$(ffmpeg -nostdin -v error -i "$1" -f null - 2>&1 | grep -v '^\[null @')" ]
}
sessions_in() { printf '%s' "$1" | grep -o '"session_id":"[^"]*"' | sed 's/"session_id":"//; s/"//'; }

# Moving pictures and a tone, so that every second captured holds something.
ffplay -loglevel quiet -noborder -left 0 -top 0 -f lavfi -i testsrc2=size=1280x720:rate=30 </dev/null \
  >/dev/null 2>&1 &
players+=($!)
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=550:sample_rate=48000" -f s16le -ac 2 - 2>/dev/null |
  pacat --device="$KOVANE_TEST_SINK" --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1 &
players+=($!)

# A library of its own for each case, its recordings folder in the temporary home folder.
use_library() {  # NAME
  data="$work/$1/data"
  recordings="$work/$1/Recordings"
  log="$work/$1/log"
  transcript="$work/$1/transcript"
  mkdir -p "$work/$1"
  : >"$transcript"
  open_driver
  change_settings -e "$(recordings_in "$recordings")" || fail "$1: settings"
  display_id="$(field id "$(answer list_displays)")"
  close_driver
}
config='{"source":{"type":"display","display_id":DISPLAY_ID},"resolution":"720p","fps":30,"quality":"medium",'
config+='"codec":"h264","container":"mp4","bitrate_kbps":null,"keyframe_interval_seconds":1.0,"system_audio":true,'
config+='"microphone":false,"microphone_id":null,"microphone_noise_reduction":false,"show_cursor":true,'
config+='"smooth_cursor":false,"cursor_track":true,"title":null,"camera":null,"effects":null}'
start_args() { printf '{"config":%s}' "${config/DISPLAY_ID/$display_id}"; }

kill_driver() {
  kill -KILL "$driver_pid" 2>/dev/null
  wait "$driver_pid" 2>/dev/null
}

# What a user finds after the relaunch: every file in the recordings folder is a whole movie the
# library holds, no working file is left there, and every row's file is there.
check_folder() {  # NAME
  local file
  for file in "$recordings"/* "$recordings"/.[!.]*; do
    [ -e "$file" ] || continue
    case "$(basename "$file")" in .*) fail "$1: a working file is left: $file" && continue ;; esac
    [ "$(sql "SELECT count(*) FROM recordings WHERE file_path = '${file//\'/\'\'}'")" = 1 ] ||
      fail "$1: a file the library does not hold: $file"
    whole_movie "$file" || fail "$1: not a whole movie: $file ($(duration "$file") s)"
  done
  while IFS= read -r file; do
    [ -n "$file" ] && [ ! -f "$file" ] && fail "$1: the row's file is missing: $file"
  done <<<"$(sql "SELECT file_path FROM recordings")"
}
sql() { sqlite3 "$data/library.sqlite3" "$1"; }

# The relaunch after a kill: the session offered and recovered (or, with nothing to play, discarded),
# then never offered again.
# Leaves the seconds the library holds of the session in $kept (empty when it holds nothing).
relaunch() {  # NAME SESSION
  local name="$1" session="$2" listed offered recovered
  kept=""
  open_driver
  listed="$(answer list_recoverable_sessions)"
  offered="$(sessions_in "$listed")"
  case "$offered" in
    "") ;;
    "$session")
      recovered="$(answer recover_session "{\"session_id\":\"$session\"}")"
      case "$recovered" in
        '{"ok":true'*) ;;
        *"doesn't contain any playable video."*)
          # Killed before its first picture reached the file: offered until the user discards it.
          [ "$name" = early ] || fail "$name: recover_session answered: $recovered"
          [ "$(answer list_recoverable_sessions)" = "$listed" ] || fail "$name: not offered again after its recovery failed"
          [ "$(answer discard_session "{\"session_id\":\"$session\"}")" = '{"ok":true,"result":null}' ] ||
            fail "$name: could not be discarded"
          ;;
        *) fail "$name: recover_session answered: $recovered" ;;
      esac
      ;;
    *) fail "$name: offered $offered" ;;
  esac
  echo "$name: offered '${offered:-nothing}'" >>"$work/summary"
  [ "$(answer list_recoverable_sessions)" = '{"ok":true,"result":[]}' ] || fail "$name: still offered after recovery"
  close_driver
  open_driver
  [ "$(answer list_recoverable_sessions)" = '{"ok":true,"result":[]}' ] || fail "$name: offered again at a third start"
  close_driver
  [ "$(sql "SELECT count(*) FROM recordings WHERE session_id = '$session'")" -le 1 ] ||
    fail "$name: the session is in the library twice"
  local file
  file="$(sql "SELECT file_path FROM recordings WHERE session_id = '$session'")"
  [ -n "$file" ] && kept="$(duration "$file")"
  [ -n "$(sql "SELECT id FROM recording_sessions WHERE id = '$session' AND state IN ('preparing', 'recording',
    'paused', 'stopping', 'finalizing', 'processing', 'interrupted')")" ] && fail "$name: the journal was left open"
  check_folder "$name"
}

# Killed while recording: the recovered movie keeps what was captured up to about a second before
# the kill (the fragments the engine had written; a recording killed before its first picture
# reached the file has none: its recovery fails and the user discards it).
for case in "early 0.5" "middle 4"; do
  read -r name seconds <<<"$case"
  use_library "$name"
  open_driver
  started="$(answer start_recording "$(start_args)")"
  answered="$(now)"
  session="$(field session_id "$started")"
  case "$started" in '{"ok":true'*'"state":"recording"'*) ;; *) fail "$name: start answered $started" ;; esac
  sleep "$seconds"
  killed="$(now)"
  kill_driver
  relaunch "$name" "$session"
  elapsed="$(seconds_between "$answered" "$killed")"
  echo "$name: killed $elapsed s after the start's answer, the library keeps '$kept' s" >>"$work/summary"
  if [ "$name" = middle ]; then
    # A fragment a second (the key-frame interval), and what a loaded machine's encoder still held.
    at_least "$kept" "$(awk -v e="$elapsed" 'BEGIN { print e - 2 }')" ||
      fail "$name: killed after $elapsed s of recording, the library keeps '$kept' s"
  fi
done

# Killed at each step of the finish: the recording is in the library once, whole, whether the
# finish had stored it or the relaunch recovered it.
for step in finalizing "destination journalled" moved "tracks kept" stored journalled announced; do
  name="finish at $step"
  use_library "finish-${step// /-}"
  export KOVANE_DRIVER_KILL_AT_FINISH="$step"
  open_driver
  unset KOVANE_DRIVER_KILL_AT_FINISH
  started="$(answer start_recording "$(start_args)")"
  session="$(field session_id "$started")"
  sleep 3
  answer stop_recording >/dev/null
  wait "$driver_pid" 2>/dev/null
  relaunch "$name" "$session"
  echo "$name: the library keeps '$kept' s of a 3 s recording" >>"$work/summary"
  at_least "$kept" 1.5 || fail "$name: the library keeps '$kept' s of a 3 s recording"
done

# Killed while exporting into the library, early and halfway: after the relaunch the export is
# either not there at all or a whole library recording; nothing half-written is visible.
use_library export
open_driver
started="$(answer start_recording "$(start_args)")"
sleep 4
case "$(answer stop_recording)" in '{"ok":true'*'"state":"completed"'*) ;; *) fail "export: the source recording" ;; esac
source_id="$(field completed_recording_id "$(answer get_recorder_state)")"
close_driver
for point in 0.01 0.5; do
  name="export at $point"
  open_driver
  echo "start_export {\"request\":{\"recording_id\":\"$source_id\",\"container\":\"mp4\",\"preset\":\"1080p\",\"mute\":false}}" \
    >&"${DRV[1]}"
  reached=""
  while IFS= read -r -t "$(scaled 120)" line <&"${DRV[0]}"; do
    echo "$line" >>"$transcript"
    progress="$(printf '%s' "$line" | sed -n 's/^{"event":"export:\/\/updated".*"progress":\([0-9.e-]*\).*/\1/p')"
    if [ -n "$progress" ] && at_least "$progress" "$point"; then
      reached="$progress"
      break
    fi
    case "$line" in *'"state":"completed"'* | *'"state":"failed"'*) break ;; esac
  done
  kill_driver
  [ -n "$reached" ] || fail "$name: the export never got there"
  echo "$name: killed at progress $reached" >>"$work/summary"
  open_driver
  [ "$(answer list_recoverable_sessions)" = '{"ok":true,"result":[]}' ] || fail "$name: a session was offered"
  close_driver
  [ -z "$(sql "SELECT id FROM recording_sessions WHERE state = 'exporting'")" ] || fail "$name: the export journal was left open"
  check_folder "$name"
done

# Killed as a delete's file was about to move into the Trash, its entry there written: after the
# relaunch the recording and its file are as they were, the Trash holds no entry for it, and a
# delete then puts it in the Trash under its own name.
trash="${XDG_DATA_HOME:-$HOME/.local/share}/Trash"
deleted_file="$(sql "SELECT file_path FROM recordings WHERE id = '$source_id'")"
entry="$trash/info/$(basename "$deleted_file").trashinfo"
export LD_PRELOAD="$trash_step_kill"
open_driver
unset LD_PRELOAD
echo "delete_recording {\"id\":\"$source_id\"}" >&"${DRV[1]}"
wait "$driver_pid" 2>/dev/null
[ -f "$entry" ] || fail "delete at the Trash: the Trash wrote no entry before the kill"
open_driver
close_driver
[ -f "$deleted_file" ] || fail "delete at the Trash: the recording's file is gone"
[ "$(sql "SELECT count(*) FROM recordings WHERE id = '$source_id'")" = 1 ] || fail "delete at the Trash: the row is gone"
[ "$(sql "SELECT count(*) FROM pending_trash")" = 0 ] || fail "delete at the Trash: the deletion was left open"
[ ! -e "$entry" ] || fail "delete at the Trash: the Trash keeps an entry for a file it never got"
open_driver
case "$(answer delete_recording "{\"id\":\"$source_id\"}")" in '{"ok":true'*) ;; *) fail "delete at the Trash: the delete after it" ;; esac
close_driver
[ -f "$trash/files/$(basename "$deleted_file")" ] && [ -f "$entry" ] ||
  fail "delete at the Trash: the delete after it did not put the file in the Trash under its own name"
echo "delete at the Trash: the entry was removed at the next start" >>"$work/summary"

cat "$work/summary"
if [ "$failures" -ne 0 ]; then
  for f in "$work"/*/log; do
    echo "--- $f"
    tail -n 20 "$f"
  done
  exit 1
fi
echo "kills: every session found once, nothing half-written visible"
