#!/usr/bin/env bash
# A quit while an export runs, on the real program core, capture engine and export pipeline: the
# Quit action, and SIGTERM as a session's end sends it, each during the export of a short
# recording. The quit cancels the export, so its working file goes, and ends the program; the
# next start tells the user, in a notification, that the export was stopped when the program quit,
# and no working file and no half export is left in the recordings folder.
set -uo pipefail
driver="$1"
source "$(dirname "$0")/host_driver_session.sh"
work="$(mktemp -d "$HOME/kovane-quit.XXXXXX")"
players=()
cleanup() {
  for pid in "${players[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
at_least() { awk -v v="$1" -v lo="$2" 'BEGIN { exit !(v != "" && v + 0 >= lo) }'; }
now() { date +%s.%N; }
working_files() { find "$recordings" -maxdepth 1 -name '.*.kovane-*.tmp'; }

# Moving pictures, so that the recording holds something to encode.
ffplay -loglevel quiet -noborder -left 0 -top 0 -f lavfi -i testsrc2=size=1280x720:rate=30 </dev/null \
  >/dev/null 2>&1 &
players+=($!)

data="$work/data"
recordings="$work/Recordings"
log="$work/log"
transcript="$work/transcript"
: >"$transcript"
export KOVANE_DRIVER_QUIT_ENDS=1
open_driver
change_settings -e "$(recordings_in "$recordings")" || fail "settings"
display_id="$(field id "$(answer list_displays)")"
config='{"source":{"type":"display","display_id":'"$display_id"'},"resolution":"720p","fps":30,"quality":"medium",'
config+='"codec":"h264","container":"mp4","bitrate_kbps":null,"keyframe_interval_seconds":1.0,"system_audio":false,'
config+='"microphone":false,"microphone_id":null,"microphone_noise_reduction":false,"show_cursor":true,'
config+='"smooth_cursor":false,"cursor_track":false,"title":null,"camera":null,"effects":null}'
case "$(answer start_recording "{\"config\":$config}")" in '{"ok":true'*'"state":"recording"'*) ;; *) fail "start_recording" ;; esac
sleep 4
case "$(answer stop_recording)" in '{"ok":true'*'"state":"completed"'*) ;; *) fail "the source recording" ;; esac
source_id="$(field completed_recording_id "$(answer get_recorder_state)")"
close_driver
[ -n "$source_id" ] || { echo "FAIL no source recording"; tail -n 20 "$log"; exit 1; }

for how in action sigterm; do
  open_driver
  echo "start_export {\"request\":{\"recording_id\":\"$source_id\",\"container\":\"mp4\",\"preset\":\"high_quality\",\"mute\":false}}" \
    >&"${DRV[1]}"
  output="" working="" ended=""
  while IFS= read -r -t "$(scaled 120)" line <&"${DRV[0]}"; do
    echo "$line" >>"$transcript"
    [ -z "$output" ] && output="$(printf '%s' "$line" | sed -n 's/^{"ok":true,"result":{.*"output_path":"\([^"]*\)".*/\1/p')"
    case "$line" in *'"state":"completed"'* | *'"state":"failed"'*) ended="$line" && break ;; esac
    # Once the export writes, its working file lies in the recordings folder.
    working="$(working_files)"
    [ -n "$output" ] && [ -n "$working" ] && break
  done
  [ -z "$ended" ] || fail "$how: the export ended before the quit: $ended"
  [ -n "$working" ] || fail "$how: the export wrote no working file"
  quit_at="$(now)"
  case "$how" in
    action) echo "action Quit" >&"${DRV[1]}" ;;
    sigterm) kill -TERM "$driver_pid" ;;
  esac
  quit_lines="$(timeout "$(scaled 60)" cat <&"${DRV[0]}")"
  wait "$driver_pid" 2>/dev/null
  status=$?
  quit_took="$(awk -v a="$quit_at" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')"
  printf '%s\n' "$quit_lines" >>"$transcript"
  [ "$status" = 0 ] || fail "$how: the quit ended the program with status $status"
  grep -q '^{"quit":true}$' <<<"$quit_lines" || fail "$how: no quit"
  grep -q '"state":"completed"' <<<"$quit_lines" && fail "$how: the export completed instead of being stopped"
  # A cancel that ended before the program did has taken its working file with it.
  if grep -q '"state":"cancelled"' <<<"$quit_lines"; then
    [ -z "$(working_files)" ] || fail "$how: the cancelled export's working file is still there: $(working_files)"
  fi
  echo "$how: the program quit $quit_took s after the quit was asked (load $(cut -d' ' -f1 /proc/loadavg))" >>"$work/summary"

  open_driver
  started="$(call list_export_jobs)"
  close_driver
  name="$(basename "$output")"
  notice='{"notification":{"body":"The export \"'"$name"'\" was stopped when kovane capture quit.","title":"Export stopped"}}'
  grep -qxF "$notice" <<<"$started" || fail "$how: the next start did not say the export was stopped: $started"
  [ -z "$(working_files)" ] || fail "$how: a working file is left after the next start: $(working_files)"
  [ ! -e "$output" ] || fail "$how: a half export is at $output"
  [ "$(sqlite3 "$data/library.sqlite3" "SELECT count(*) FROM recordings")" = 1 ] || fail "$how: the library holds more than the source"
  # Told once: a later start says nothing more.
  open_driver
  again="$(call list_export_jobs)"
  close_driver
  grep -q '"notification"' <<<"$again" && fail "$how: told again at a later start: $again"
done

cat "$work/summary"
if [ "$failures" -ne 0 ]; then
  echo "--- log"
  tail -n 30 "$log"
  echo "--- transcript"
  tail -n 30 "$transcript"
  exit 1
fi
echo "quit during an export: stopped, its working file gone, the user told at the next start"
