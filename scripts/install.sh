#!/usr/bin/env bash
# Installs the built program as a desktop program, or removes it again:
#   scripts/install.sh            install into $DESTDIR$PREFIX
#   scripts/install.sh --uninstall
# PREFIX defaults to ~/.local, which needs no administrator and stays the user's own; DESTDIR, when
# set, stages the files for a package (the desktop's caches are then left to the package).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
prefix="${PREFIX:-$HOME/.local}"
case "$prefix" in /*) ;; *) echo "install: PREFIX must be an absolute path, not $prefix" >&2; exit 2 ;; esac
prefix="${prefix%/}"
dest="${DESTDIR:-}"
id="com.kovane.capture"
sizes=(16 22 24 32 48 64 128 256 512)

bin="$dest$prefix/bin"
plugins="$dest$prefix/lib/kovane-capture/gstreamer-1.0"
data="$dest$prefix/share/kovane-capture"
model="selfie_segmentation.onnx"
applications="$dest$prefix/share/applications"
icons="$dest$prefix/share/icons/hicolor"

# The Exec value of a desktop entry: the path as one argument, quoted when it must be, then escaped
# as every string value of an entry is.
exec_value() {
  local path="$1" quoted
  if [[ "$path" =~ [[:space:]\"\'\\\<\>~\|\&\;\$\*\?\#\(\)\`=%] ]]; then
    quoted="${path//\\/\\\\}"
    quoted="${quoted//\"/\\\"}"
    quoted="${quoted//\`/\\\`}"
    quoted="${quoted//\$/\\\$}"
    quoted="\"${quoted//%/%%}\""
    quoted="${quoted//\\/\\\\}"
  else
    quoted="$path"
  fi
  printf '%s' "$quoted"
}

# Refreshes the desktop's caches of applications and icons, where those tools exist; a staged
# install leaves that to whoever installs the stage.
refresh_caches() {
  [ -z "$dest" ] || return 0
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$applications" ]; then
    update-desktop-database -q "$applications" || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -d "$icons" ]; then
    gtk-update-icon-cache -q -f -t "$icons" || true
  fi
}

if [ "${1:-}" = "--uninstall" ]; then
  rm -f "$bin/kovane-capture" "$plugins/libgstkovaneasset.so" "$applications/$id.desktop" "$data/$model"
  for size in "${sizes[@]}"; do rm -f "$icons/${size}x${size}/apps/$id.png"; done
  rmdir "$plugins" "$dest$prefix/lib/kovane-capture" "$data" 2>/dev/null || true
  refresh_caches
  echo "removed kovane capture from $dest$prefix"
  exit 0
fi

for built in "$build/src/kovane-capture" "$build/src/gstreamer-1.0/libgstkovaneasset.so" \
  "$build/icons/hicolor/512x512/apps/$id.png"; do
  if [ ! -f "$built" ]; then
    echo "install: $built is missing; build the project first (make build)" >&2
    exit 1
  fi
done

# Writes a file under a temporary name beside its place and renames it there, so the place holds
# the old file or the new one, never a part (a running program keeps the file it started from).
# place MODE TARGET < CONTENTS
temporary=""
trap 'if [ -n "$temporary" ]; then rm -f "$temporary"; fi' EXIT
place() {
  local mode="$1" target="$2"
  install -d -m 0755 "$(dirname "$target")"
  temporary="$(mktemp "$(dirname "$target")/.$(basename "$target").XXXXXX")"
  cat >"$temporary"
  chmod "$mode" "$temporary"
  mv -f "$temporary" "$target"
  temporary=""
}

place 0755 "$bin/kovane-capture" <"$build/src/kovane-capture"
place 0644 "$plugins/libgstkovaneasset.so" <"$build/src/gstreamer-1.0/libgstkovaneasset.so"
# The person segmentation model, where the build made one (without it the camera's background
# blur says it is not available).
if [ -f "$build/share/kovane-capture/$model" ]; then
  place 0644 "$data/$model" <"$build/share/kovane-capture/$model"
fi
for size in "${sizes[@]}"; do
  place 0644 "$icons/${size}x${size}/apps/$id.png" <"$build/icons/hicolor/${size}x${size}/apps/$id.png"
done
exec_path="$(exec_value "$prefix/bin/kovane-capture")"
template="$(<"$root/shell/desktop/$id.desktop.in")"
printf '%s\n' "${template//@EXEC@/"$exec_path"}" | place 0644 "$applications/$id.desktop"
refresh_caches
echo "installed kovane capture into $dest$prefix"
