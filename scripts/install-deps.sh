#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine. Idempotent: it runs
# apt-get only when a package is missing and npm ci only when a lockfile changed.
# Usage: scripts/install-deps.sh [npm folder...]   (default: web test/peers test/tenant)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkgconf clang libclang-rt-14-dev lld
  libsecp256k1-dev libssl-dev libcurl4-openssl-dev libboost1.81-dev libboost-url1.81-dev
  nlohmann-json3-dev libbrotli-dev brotli libicu-dev libsecret-1-dev libnotify-dev libsodium-dev
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth openbox x11-utils xdotool imagemagick
  dbus-daemon dbus-bin dbus-x11 dunst gnome-keyring libnotify-bin chromium minisign
  libgtest-dev libgmock-dev libbenchmark-dev python3-dbusmock curl openssl
  libimage-exiftool-perl webp libavif-bin libheif-examples libgs-common fonts-noto-color-emoji
  # Speech recognition of the window: GStreamer, its audio conversion (base) and WAV reading (good),
  # the PocketSphinx element with the US English model, the default microphone's sources
  # (PulseAudio or PipeWire, ALSA); espeak-ng and sox make the tests' spoken audio.
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pocketsphinx
  pocketsphinx-en-us gstreamer1.0-pulseaudio gstreamer1.0-alsa espeak-ng sox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
fi

# npm packages, from the committed lockfiles.
npm_ci() {
  local dir=$1
  [ -f "$dir/package-lock.json" ] || return 0
  local stamp="$dir/node_modules/.lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "install-deps: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
}
# The folders given (make run needs only web), or all of them.
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(web test/peers test/tenant)
for dir in "${folders[@]}"; do npm_ci "$dir"; done
