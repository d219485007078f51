#!/usr/bin/env bash
# The program installed as a desktop program into a temporary prefix: its files and a valid
# desktop entry, a staged install for a package, "--version" before any hand-over, a link opened
# with `gio open` and a second launch reaching the running program through the installed entry, a
# notification seen by a stand-in notification service on a private session bus, and uninstall.
#   install_test.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/../support/pace.sh"
build="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  echo "needs the test script's X server"
  exit 77
fi
for tool in desktop-file-validate gio dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
work="$(mktemp -d)"
prefix="$work/prefix"
program_pid="" bus_pid="" sink_pid=""
cleanup() {
  for pid in "$program_pid" "$sink_pid" "$bus_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
waitfor() {  # WHAT COMMAND...: up to 30 s on an idle machine
  local what="$1"
  shift
  for _ in $(seq 1 "$(polls 30 0.1)"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
  return 1
}

# A staged install for a package: everything under DESTDIR, the entry naming the real prefix, the
# desktop's caches left alone.
BUILD_DIR="$build" PREFIX=/usr/local DESTDIR="$work/stage" "$root/scripts/install.sh" >/dev/null ||
  fail "the staged install failed"
stage_entry="$work/stage/usr/local/share/applications/com.kovane.capture.desktop"
grep -qx 'Exec=/usr/local/bin/kovane-capture %u' "$stage_entry" || fail "the staged entry: $(cat "$stage_entry")"
[ -x "$work/stage/usr/local/bin/kovane-capture" ] || fail "the staged program is missing"
[ ! -e "$work/stage/usr/local/share/applications/mimeinfo.cache" ] || fail "the staged install refreshed a cache"

BUILD_DIR="$build" PREFIX="$prefix" "$root/scripts/install.sh" >/dev/null || fail "the install failed"
entry="$prefix/share/applications/com.kovane.capture.desktop"
for file in bin/kovane-capture lib/kovane-capture/gstreamer-1.0/libgstkovaneasset.so \
  share/icons/hicolor/16x16/apps/com.kovane.capture.png share/icons/hicolor/256x256/apps/com.kovane.capture.png \
  share/applications/com.kovane.capture.desktop; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
if [ -f "$build/share/kovane-capture/selfie_segmentation.onnx" ]; then
  cmp -s "$build/share/kovane-capture/selfie_segmentation.onnx" "$prefix/share/kovane-capture/selfie_segmentation.onnx" ||
    fail "the person segmentation model is not installed"
fi
validation="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $validation"
[ -z "$validation" ] || fail "desktop-file-validate says: $validation"
for line in "Exec=$prefix/bin/kovane-capture %u" 'Icon=com.kovane.capture' 'StartupWMClass=kovane-capture' \
  'MimeType=x-scheme-handler/kovane-capture;'; do
  grep -qxF "$line" "$entry" || fail "the entry has no line $line"
done
version="$("$prefix/bin/kovane-capture" --version)"
[ "$version" = "kovane capture 0.7.0" ] || fail "--version printed $version"

# The installed program's world: the prefix is the user's data folder, a session bus of its own.
export HOME="$work/home" XDG_DATA_HOME="$prefix/share" XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
log="$XDG_STATE_HOME/com.kovane.capture/logs/kovane capture.log"
{
  read -r bus_address
  read -r bus_pid
} < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="$bus_address"
"$build/tests/e2e/notification-sink" >"$work/notifications" 2>&1 &
sink_pid=$!
waitfor "the notification service" grep -qs ready "$work/notifications"

# Links may act, and a screenshot is announced rather than opened in the editor.
settings="$("$build/tests/drivers/host-driver" --data "$XDG_DATA_HOME/com.kovane.capture" get_settings 2>/dev/null)"
document="${settings#'{"ok":true,"result":'}"
document="${document%'}'}"
document="${document/\"allow_url_actions\":false/\"allow_url_actions\":true}"
document="${document/\"open_editor_after_capture\":true/\"open_editor_after_capture\":false}"
document="${document/\"ask_area_first\":true/\"ask_area_first\":false}"
"$build/tests/drivers/host-driver" --data "$XDG_DATA_HOME/com.kovane.capture" update_settings \
  "{\"settings\":$document}" >/dev/null 2>&1 || fail "the settings could not be prepared"

"$prefix/bin/kovane-capture" >"$work/program.out" 2>&1 &
program_pid=$!
waitfor "the program's start" grep -qs "shortcuts: 12 registered" "$log" || cat "$work/program.out"
[ ! -e "$XDG_DATA_HOME/applications/kovane-capture-handler.desktop" ] ||
  fail "a handler entry was written although the installed entry handles the links"

version="$("$prefix/bin/kovane-capture" --version)"
[ "$version" = "kovane capture 0.7.0" ] || fail "--version beside a running program printed $version"

gio open "kovane-capture://open/settings" || fail "gio open refused the link"
waitfor "the link in the running program" grep -qs "link kovane-capture://open/settings -> OpenSettings" "$log"
timeout "$(scaled 20)" "$prefix/bin/kovane-capture" "kovane-capture://open/recordings" ||
  fail "the second launch did not end"
waitfor "the second launch's link" grep -qs "link kovane-capture://open/recordings -> OpenRecordings" "$log"
kill -0 "$program_pid" 2>/dev/null || fail "the program is no longer running"

gio open "kovane-capture://screenshot/full"
waitfor "the screenshot's notification" grep -qs '"summary":"Screenshot saved"' "$work/notifications"
notice="$(grep '"summary":"Screenshot saved"' "$work/notifications" | head -n 1)"
case "$notice" in
  *'"app_icon":"com.kovane.capture"'*'"app_name":"kovane capture"'*'"desktop_entry":"com.kovane.capture"'*) ;;
  *) fail "the notification came as $notice" ;;
esac

kill "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=""

PREFIX="$prefix" "$root/scripts/install.sh" --uninstall >/dev/null || fail "the uninstall failed"
left="$(find "$prefix/bin" "$prefix/lib" "$prefix/share/applications" "$prefix/share/icons" \
  -name 'kovane-capture*' -o -name 'com.kovane.capture*' -o -name libgstkovaneasset.so -o -name '*.onnx')"
[ -z "$left" ] || fail "left after uninstalling: $left"

if [ "$failures" -ne 0 ]; then
  echo "--- program log ---"
  tail -n 40 "$log" 2>/dev/null
  exit 1
fi
echo "installed, linked, notified and removed as expected"
