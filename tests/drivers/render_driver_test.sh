#!/usr/bin/env bash
# The render driver end to end: a 20 s clip with a 1 kHz tone edited into MP4s whose picture and
# sound last what the edits say (within a frame), a single frame as PNG, and errors as JSON.
set -euo pipefail
driver="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=30 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 20 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -shortest "$work/in.mp4"

check() {  # name, edits, expected seconds
  local out="$work/$1.mp4"
  local reply
  reply="$("$driver" "$work/in.mp4" "$2" "$out" 2>/dev/null)"
  case "$reply" in *'"duration":'"$3"*) ;; *) echo "$1: driver said $reply"; exit 1 ;; esac
  for stream in v:0 a:0; do
    local seconds
    seconds="$(ffprobe -v error -select_streams "$stream" -show_entries stream=duration -of csv=p=0 "$out")"
    if ! awk -v a="$seconds" -v b="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1 / 30 + 1e-6) }'; then
      echo "$1: stream $stream lasts $seconds s, expected $3 s"
      exit 1
    fi
  done
}

check speed '{"cuts":[{"start":4,"end":6}],"speed":2,"volume":1,"titles":[]}' 9.0
check region '{"cuts":[{"start":4,"end":6}],"speed":1,"volume":1,"titles":[],"speed_regions":[{"start":10,"end":12,"speed":2}]}' 17.0

reply="$("$driver" "$work/in.mp4" '{"cuts":[],"speed":1,"volume":1,"titles":[]}' "$work/frame.png" --at 2.5 2>/dev/null)"
[ "$reply" = '{"duration":20.0,"frames":1,"warnings":[]}' ] || { echo "frame: $reply"; exit 1; }
[ "$(ffprobe -v error -show_entries stream=codec_name,width -of csv=p=0 "$work/frame.png")" = "png,320" ] ||
  { echo "frame: not a 320 px PNG"; exit 1; }

reply="$("$driver" "$work/in.mp4" '{"cuts":[],"speed":"1","volume":1,"titles":[]}' "$work/x.mp4" 2>/dev/null || true)"
[ "$reply" = '{"error":{"code":"InvalidRequest","message":"Invalid type for '"'"'speed'"'"'"}}' ] ||
  { echo "bad edits: $reply"; exit 1; }
reply="$("$driver" "$work/in.mp4" '{"cuts":[{"start":0,"end":30}],"speed":1,"volume":1,"titles":[]}' "$work/y.mp4" 2>/dev/null || true)"
[ "$reply" = '{"error":{"code":"ExportFailed","message":"Nothing is left to export after the cuts"}}' ] ||
  { echo "all cut: $reply"; exit 1; }
echo "render-driver: durations, frame and errors as expected"
