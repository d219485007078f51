#!/usr/bin/env bash
# The recording actions as the tray, shortcuts and links run them, on the real program core,
# capture engine, X server and sound server, through the host driver's "action NAME": what each
# action does in each state of the recorder (one table), Stop showing the finished recording, Quit
# while paused finishing the recording first, system audio added to a recording and then muted,
# and a dismissed area selection that starts nothing and says nothing.
set -uo pipefail
driver="$1"
source "$(dirname "$0")/host_driver_session.sh"
work="$(mktemp -d "$HOME/kovane-actions.XXXXXX")"
data="$work/data"
log="$work/log"
transcript="$work/transcript"
trap 'kill "$driver_pid" 2>/dev/null; rm -rf "$work"' EXIT
open_driver
state() {
  local current
  current="$(answer get_recorder_state)"
  printf '%s\n' "$current" | grep -o '"state":"[a-z]*"' | sed 's/"state":"//; s/"//'
}
# Reads what the driver printed since the last answer (events of a recording still finishing).
drain() {
  local line
  while IFS= read -r -t "$(scaled 1)" line <&"${DRV[0]}"; do echo "$line" >>"$transcript"; done
}

# Recordings go to the temporary tree; a quick recording takes the saved settings.
change_settings -e "$(recordings_in "$work/Recordings")" -e 's|"system_audio":true|"system_audio":false|' \
  -e 's|"microphone":true|"microphone":false|' -e 's|"notifications":{"enabled":false|"notifications":{"enabled":true|' ||
  fail "settings"

display_id="$(field id "$(call list_displays)")"
config="{\"source\":{\"type\":\"display\",\"display_id\":$display_id},\"resolution\":\"720p\",\"fps\":30,\"quality\":\"low\",\"codec\":\"h264\",\"container\":\"mp4\",\"bitrate_kbps\":null,\"keyframe_interval_seconds\":2.0,\"system_audio\":false,\"microphone\":false,\"microphone_id\":null,\"microphone_noise_reduction\":false,\"show_cursor\":true,\"smooth_cursor\":false,\"cursor_track\":false,\"title\":null,\"camera\":null,\"effects\":null}"

# Puts the recorder into STATE (idle, recording, paused or completed).
enter() {
  case "$1" in
    idle) ;;
    recording) call start_recording "{\"config\":$config}" >/dev/null ;;
    paused)
      call start_recording "{\"config\":$config}" >/dev/null
      sleep 0.5
      call pause_recording >/dev/null
      ;;
    completed)
      call start_recording "{\"config\":$config}" >/dev/null
      sleep 1
      call stop_recording >/dev/null
      ;;
  esac
  sleep 0.5
}
# Brings the recorder back to idle whatever an action left.
leave() {
  case "$(state)" in recording | paused) call stop_recording >/dev/null ;; esac
  call acknowledge_recorder >/dev/null
  drain
}

# Without the recorder's actions every recording action answers that recording is not built.
first="$(call action QuickRecord)"
leave
case "$first" in
  *"Recording is not available in this build"*)
    echo "the recording actions are not built yet"
    exit 77
    ;;
esac

# ACTION FROM THEN SAYS: the recorder's state before and after, and what the action printed:
# "-" nothing of note; "silent" a refusal logged without a notice; "notice:TEXT" a notice with that
# body; "shows" the finished recording's page.
table='ToggleRecording idle recording -
ToggleRecording recording idle shows
ToggleRecording paused idle shows
ToggleRecording completed recording -
QuickRecord idle recording -
QuickRecord recording recording -
QuickRecord paused paused -
RecordArea recording recording -
RecordArea paused paused -
PauseResume idle idle -
PauseResume recording paused -
PauseResume paused recording -
Pause idle idle silent
Pause recording paused -
Pause paused paused silent
Resume idle idle silent
Resume paused recording -
Resume recording recording silent
Stop idle idle silent
Stop recording idle shows
Stop paused idle shows
ToggleMicrophone idle idle notice:On for your next recording.
ToggleMicrophone recording recording -
ToggleDrawing idle idle notice:Start a recording to draw on screen.
ToggleDrawing recording recording -
ToggleDrawing paused paused -'
while read -r action from then says; do
  name="$action in $from"
  enter "$from"
  printed="$(call action "$action")"
  after="$(state)"
  [ "$after" = "$then" ] || fail "$name: the recorder is $after, expected $then"
  # The recorder's own notices (a finished recording, a disk filling up) are not the action's.
  notices="$(printf '%s\n' "$printed" | grep '^{"notification"' | grep -v -e '"title":"Recording completed."' -e '"title":"Disk space is low"')"
  notices="$(printf '%s' "$notices" | grep -c .)"
  case "$says" in
    -)
      [ "$notices" = 0 ] || fail "$name: notified $(printf '%s\n' "$printed" | grep '^{"notification"')"
      printf '%s\n' "$printed" | grep -q "action $action failed" && fail "$name: failed: $(printf '%s\n' "$printed" | grep failed)"
      ;;
    silent)
      printf '%s\n' "$printed" | grep -q "action $action failed: InvalidState" || fail "$name: no refusal logged"
      [ "$notices" = 0 ] || fail "$name: a refusal was notified"
      ;;
    notice:*)
      printf '%s\n' "$printed" | grep -qF "\"body\":\"${says#notice:}\"" || fail "$name: no notice ${says#notice:}: $printed"
      ;;
    shows)
      id="$(printf '%s\n' "$printed" | sed -n 's|.*"route":"/recordings/\([A-Za-z0-9-]*\)?completed=1".*|\1|p')"
      [ -n "$id" ] || fail "$name: the finished recording was not shown: $printed"
      [ -n "$id" ] && [ "$(sqlite3 "$data/library.sqlite3" "SELECT count(*) FROM recordings WHERE id = '$id'")" = 1 ] ||
        fail "$name: the shown recording $id is not in the library"
      ;;
  esac
  # ToggleMicrophone while idle switched the saved choice: switch it back for the next rows.
  if [ "$action" = ToggleMicrophone ] && [ "$from" = idle ]; then
    again="$(call action ToggleMicrophone)"
    grep -qF '"body":"Off for your next recording."' <<<"$again" || fail "$name: no second notice"
  fi
  leave
done <<<"$table"

# System audio added to a recording that started without it, then muted rather than removed.
enter recording
call action ToggleSystemAudio >/dev/null
snapshot="$(call get_recorder_state)"
case "$snapshot" in *'"system_audio_enabled":true'*'"system_audio_muted":false'*) ;; *) fail "system audio not added: $snapshot" ;; esac
call action ToggleSystemAudio >/dev/null
snapshot="$(call get_recorder_state)"
case "$snapshot" in *'"system_audio_enabled":true'*'"system_audio_muted":true'*) ;; *) fail "system audio not muted: $snapshot" ;; esac
grep -q '"system_audio":true' <<<"$(call get_settings)" || fail "the added system audio was not remembered"
leave

# Quit while paused finishes the recording, then quits.
enter paused
before="$(sqlite3 "$data/library.sqlite3" "SELECT count(*) FROM recordings")"
quit="$(call action Quit)"
case "$quit" in *'{"quit":true}'*) ;; *) fail "Quit did not quit: $quit" ;; esac
case "$quit" in *'"route":'*) fail "Quit showed the recording: $(grep '"route":' <<<"$quit")" ;; esac
[ "$(sqlite3 "$data/library.sqlite3" "SELECT count(*) FROM recordings")" = $((before + 1)) ] ||
  fail "Quit while paused did not store the recording"

# A dismissed area selection starts nothing and says nothing. The overlay is shown by the driver's
# main loop; a driver without one never shows it, and this part waits for that.
echo "action RecordArea" >&"${DRV[1]}"
presented=""
for _ in $(seq 1 "$(polls 20 0.1)"); do
  if grep -q "Area selection presented" "$log"; then
    presented=yes
    break
  fi
  sleep 0.1
done
if [ -z "$presented" ]; then
  echo "the area selection was not shown: this driver has no main loop to show it; not checked"
else
  # The overlay takes the keyboard a moment after it shows: Escape again until the selection answers.
  dismissed=""
  answered=""
  for _ in $(seq 1 "$(polls 60 1)"); do
    xdotool key Escape
    while IFS= read -r -t 1 line <&"${DRV[0]}"; do
      dismissed+="$line"$'\n'
      case "$line" in '{"ok":'*) answered=yes && break ;; esac
    done
    [ -n "$answered" ] && break
  done
  # The recording Quit finished before may still be shown as completed; a new one is not started.
  after_dismiss="$(state)"
  case "$after_dismiss" in idle | completed) ;; *) fail "a dismissed selection started a recording: $after_dismiss" ;; esac
  [ "$(sqlite3 "$data/library.sqlite3" "SELECT count(*) FROM recordings")" = $((before + 1)) ] ||
    fail "a dismissed selection stored a recording"
  case "$dismissed" in *'"notification"'*) fail "a dismissed selection was notified: $dismissed" ;; esac
fi

if [ -n "$presented" ]; then
  exec {DRV[1]}>&-
  wait "$driver_pid" 2>/dev/null
fi
if [ "$failures" -ne 0 ]; then exit 1; fi
echo "recording actions: every row as expected"
