#!/usr/bin/env bash
# Launch at login through the program's commands and its real native layer: the desktop's
# autostart entry switched on and off, an entry the desktop switched off, and a folder the user
# cannot write, which refuses the change and leaves nothing behind.
set -uo pipefail
driver="$1"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
entry="$XDG_CONFIG_HOME/autostart/com.kovane.capture.desktop"
off='{"ok":true,"result":{"enabled":false,"requires_approval":false}}'
on='{"ok":true,"result":{"enabled":true,"requires_approval":false}}'
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# run [--as-user] COMMAND [ARGS]: the driver's answer; --as-user drops the superuser's rights, which
# would write into any folder.
run() {
  local prefix=()
  if [ "$1" = "--as-user" ]; then
    shift
    if [ "$(id -u)" -eq 0 ]; then
      chown -R 65534:65534 "$work/data"
      chmod 0711 "$work" "$XDG_CONFIG_HOME"
      prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work")
    fi
  fi
  "${prefix[@]}" "$driver" --data "$work/data" "$@" 2>/dev/null
}

# NAME EXPECTED COMMAND [ARGS]
check() {
  local name="$1" want="$2"
  shift 2
  local got
  got="$(run "$@")"
  [ "$got" = "$want" ] || fail "$name: printed $got, expected $want"
}

check "nothing registered" "$off" get_launch_at_login
check "switched on" "$on" set_launch_at_login '{"enabled":true}'
grep -qx 'X-GNOME-Autostart-enabled=true' "$entry" || fail "the entry is not written whole: $(cat "$entry")"
check "read back" "$on" get_launch_at_login
check "switched off" "$off" set_launch_at_login '{"enabled":false}'
[ ! -e "$entry" ] || fail "switching off left the entry"
check "switched off again" "$off" set_launch_at_login '{"enabled":false}'
check "an argument of another type" \
  '{"error":"invalid args `enabled` for command `set_launch_at_login`: invalid type: string \"yes\", expected a boolean","ok":false}' \
  set_launch_at_login '{"enabled":"yes"}'

printf '[Desktop Entry]\nType=Application\nExec=elsewhere\nHidden=true\n' >"$entry"
check "switched off by the desktop" "$off" get_launch_at_login
check "switched on over the desktop's entry" "$on" set_launch_at_login '{"enabled":true}'
grep -q '^Hidden=' "$entry" && fail "the desktop's switch stayed in the entry"

# A folder the user may not write: the desktop's refusal, the entry as it was, no temporary file.
before="$(cat "$entry")"
chmod 0555 "$XDG_CONFIG_HOME/autostart"
refused="$(run --as-user set_launch_at_login '{"enabled":false}')"
case "$refused" in
  '{"error":{"code":"InvalidState","message":"The system didn'"'"'t accept the login item change: '*'. You can manage it in your desktop'"'"'s startup applications."},"ok":false}') ;;
  *) fail "switching off in a read-only folder answered $refused" ;;
esac
[ "$(cat "$entry")" = "$before" ] || fail "the refused change touched the entry"
rm -f "$entry" 2>/dev/null || { chmod u+w "$XDG_CONFIG_HOME/autostart"; rm -f "$entry"; chmod 0555 "$XDG_CONFIG_HOME/autostart"; }
refused="$(run --as-user set_launch_at_login '{"enabled":true}')"
case "$refused" in
  '{"error":{"code":"InvalidState","message":"The system didn'"'"'t accept the login item change: Permission denied. '*) ;;
  *) fail "switching on in a read-only folder answered $refused" ;;
esac
left="$(ls -A "$XDG_CONFIG_HOME/autostart")"
[ -z "$left" ] || fail "the refused change left $left"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "launch at login: every answer as expected"
