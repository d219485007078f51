#!/usr/bin/env bash
# Makes a recording the way a user does, through the program's own host core (the host driver), on
# an X server and a sound server of its own: a fragmented MP4 at the recorder's variable frame
# timing with one mixed sound track (a tone as the system sound, which the virtual microphone hears
# too). The screen shows moving pictures, or stays still with --still, as a desktop often does.
#
#   bench/recording_fixture.sh HOST_DRIVER OUT_DIR [SECONDS=60] [--still]
#
# KOVANE_FIXTURE_RESOLUTION sets the recording's resolution setting ("auto" unless given: the
# screen's own 1920x1080). The last line printed is the recording's path.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${KOVANE_FIXTURE_SESSION:-}" ]; then
  KOVANE_FIXTURE_SESSION=1 exec "$here/../tests/own_session.sh" "$0" "$@"
fi
if [ -z "${KOVANE_TEST_SINK:-}" ]; then
  echo "recording_fixture.sh: no sound server (pulseaudio) could be started" >&2
  exit 2
fi
driver=$(realpath "${1:?usage: recording_fixture.sh HOST_DRIVER OUT_DIR [SECONDS] [--still]}")
out=${2:?usage: recording_fixture.sh HOST_DRIVER OUT_DIR [SECONDS] [--still]}
secs=${3:-60}
still=""
[ "${4:-}" = "--still" ] && still=1
mkdir -p "$out"
out=$(realpath "$out")
mkdir -p "$out/home" "$out/data/com.kovane.capture"
export HOME="$out/home" XDG_DATA_HOME="$out/data" XDG_CONFIG_HOME="$out/config"
export XDG_CACHE_HOME="$out/cache" XDG_STATE_HOME="$out/state"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
pactl set-default-sink "$KOVANE_TEST_SINK" >/dev/null
if [ -n "${KOVANE_TEST_MICROPHONE:-}" ]; then pactl set-default-source "$KOVANE_TEST_MICROPHONE" >/dev/null; fi
if [ -z "$still" ]; then
  ffplay -loglevel quiet -noborder -left 0 -top 0 -x 1920 -y 1080 -f lavfi "testsrc2=size=1920x1080:rate=30" -an \
    >/dev/null 2>&1 &
  pids+=($!)
fi
ffmpeg -nostdin -loglevel quiet -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$((secs + 30))" \
  -af volume=0.9 -ac 2 "$out/tone.wav"
paplay --device="$KOVANE_TEST_SINK" "$out/tone.wav" >/dev/null 2>&1 &
pids+=($!)
sleep 1.5

python3 - "$driver" "$out" "$secs" "${KOVANE_FIXTURE_RESOLUTION:-auto}" <<'PY'
import json, subprocess, sys, threading, time
driver, out, secs, resolution = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
p = subprocess.Popen([driver, "--data", out + "/data/com.kovane.capture", "-"], stdin=subprocess.PIPE,
                     stdout=subprocess.PIPE, stderr=open(out + "/host.log", "w"), text=True, bufsize=1)
answers = []
def read():
    for line in p.stdout:
        try: d = json.loads(line)
        except ValueError: continue
        if isinstance(d, dict) and "ok" in d: answers.append(d)
threading.Thread(target=read, daemon=True).start()
def ask(cmd, args, wait=120):
    n = len(answers); p.stdin.write(cmd + " " + json.dumps(args) + "\n"); p.stdin.flush()
    end = time.time() + wait
    while time.time() < end and len(answers) == n: time.sleep(0.05)
    if len(answers) == n: sys.exit("no answer to " + cmd)
    a = answers[n]
    if not a.get("ok"): sys.exit(cmd + " failed: " + json.dumps(a.get("error"))[:300])
    r = a["result"]; return json.loads(r) if isinstance(r, str) else r
ask("complete_onboarding", {})
display = ask("list_displays", {})[0]["id"]
config = {"source": {"type": "display", "display_id": display}, "resolution": resolution, "fps": 30, "quality": "high",
          "codec": "h264", "container": "mp4", "bitrate_kbps": None, "keyframe_interval_seconds": 2.0,
          "system_audio": True, "microphone": True, "microphone_id": None, "show_cursor": True, "title": "fixture"}
ask("start_recording", {"config": config})
time.sleep(secs)
ask("stop_recording", {})
recordings = []
for _ in range(100):
    recordings = ask("list_recordings", {"query": {"section": "all", "search": None}})
    if recordings: break
    time.sleep(0.2)
p.stdin.close(); p.wait(timeout=60)
if not recordings: sys.exit("the recording did not reach the library")
print(recordings[0]["file_path"])
PY
