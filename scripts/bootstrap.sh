#!/usr/bin/env bash
# Installs everything Skyloom needs to build, test and run, from Debian packages.
# Safe to run again: packages already present are skipped, and nothing is
# fetched when all of them are installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # the linker of scripts/test.sh's build
  lld
  # Qt 6.4
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-image-formats-plugins
  qt6-svg-dev qt6-multimedia-dev qt6-serialport-dev qt6-httpserver-dev qt6-websockets-dev
  qt6-speech-dev qt6-declarative-dev qt6-speech-flite-plugin qt6-speech-speechd-plugin
  qt6-tools-dev libgl-dev
  # libraries
  qtkeychain-qt6-dev libplist-dev libicu-dev libfmt-dev libspdlog-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgif-dev libjpeg-dev libavahi-client-dev
  # the remote-control server's request parser
  libhttp-parser-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the backup benchmark compares with rsync --link-dest
  rsync
  # the export benchmark script compares with sqlite3 -csv
  sqlite3
  # fuzz targets (libFuzzer) and sanitizer runtimes for clang
  clang libclang-rt-14-dev
  # outside tools and test peers; locales gives localedef the locale sources
  # (a test makes de_DE.UTF-8); wrk and lighttpd for scripts/bench-remote.sh
  locales wrk lighttpd
  curl python3 python3-pyftpdlib python3-aiosmtpd dbus dbus-x11
  # the keyring: QtKeychain reaches the Secret Service through libsecret;
  # the tests run gnome-keyring on a private bus and look with secret-tool
  libsecret-1-0 gnome-keyring libsecret-tools
  # opening the alerts' items: xdg-open, and gio for .desktop files
  xdg-utils libglib2.0-bin
  openssl
  # the camera back end of Qt Multimedia, and ffprobe for the movie tests
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good ffmpeg
  # screenshots
  xvfb xauth fonts-dejavu-core
  # the idle-CPU and quit script and the window checks on a real X display:
  # a window manager, a tray, window tools and bc for the figures
  openbox trayer xdotool x11-utils bc imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
