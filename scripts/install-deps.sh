#!/usr/bin/env bash
# Installs every Debian and npm package the build and the tests need; does nothing when all are present.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver gsettings-desktop-schemas
  libspdlog-dev libfmt-dev nlohmann-json3-dev libasio-dev
  libsqlite3-dev libbrotli-dev libssl-dev libcurl4-openssl-dev libsodium-dev
  libnotify-dev libkeybinder-3.0-dev libayatana-appindicator3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libxcb1-dev libx11-dev libxi-dev libxtst-dev libpulse-dev libv4l-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libxcb-randr0-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-render0-dev libxcb-xfixes0-dev
  libxcb-damage0-dev libxcb-xinput-dev libxcb-image0-dev libxcb-icccm4-dev libxcb-ewmh-dev
  libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev libxcursor-dev
  libcairo2-dev libpango1.0-dev libpng-dev libjpeg-dev libheif-dev
  libtesseract-dev tesseract-ocr-eng
  libgstreamer1.0-dev gstreamer1.0-plugins-good gstreamer1.0-libav fonts-dejavu-core
  xvfb xauth x11-utils x11-xserver-utils xdotool xclip imagemagick ffmpeg dbus-daemon openbox
  pulseaudio pulseaudio-utils sqlite3
  nodejs
)

missing=()
for p in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ -f web/package.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund)
  fi
fi
