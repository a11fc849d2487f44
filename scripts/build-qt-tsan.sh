#!/usr/bin/env bash
# Builds Qt's Core, Network, DBus, Concurrent, Gui and Widgets and the
# offscreen platform plug-in (the tests run offscreen) with ThreadSanitizer,
# from Debian's source of the installed qt6-base, and prints the folder that
# holds the libraries (for LD_LIBRARY_PATH; the plug-in is in its
# qt6/plugins/platforms). The rest of the system's Qt (the other plug-ins,
# Svg, TextToSpeech, Multimedia, ...) stays as installed and runs on them: the
# build uses Debian's configuration and install paths, so the libraries export
# what the installed ones do and look for plug-ins and translations where they
# are.
# With Qt built so, the sanitizer sees Qt's own locks, atomics and waits, and
# names Qt's frames in its reports.
#
# The build goes to a cache folder outside the tree (QT_TSAN_CACHE, default
# ~/.cache/skyloom/qt-tsan-<version>) and is reused while the installed
# version stays; with Gui and Widgets it takes over an hour on a busy 8-core
# machine. Everything but the printed folder goes to stderr.
#   scripts/build-qt-tsan.sh
set -euo pipefail
exec 3>&1 1>&2
version="$(dpkg-query -W -f='${source:Version}' libqt6core6)"
source_package="$(dpkg-query -W -f='${source:Package}' libqt6core6)"
cache="${QT_TSAN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skyloom/qt-tsan-$version}"
arch="$(gcc -dumpmachine)"
libs="$cache/build/lib/$arch"
if [ -f "$cache/built" ] && [ "$(cat "$cache/built")" = "$version" ]; then
  echo "$libs" >&3
  exit 0
fi

# Debian's build dependencies of the six libraries and the plug-in (as
# bootstrap.sh installs the rest), and dpkg-source to unpack the source. Gui's
# are those of its features in Debian's build: X11 and xcb, OpenGL, EGL and
# Vulkan, fonts, images, input devices, accessibility and Markdown.
needed=(dpkg-dev xz-utils curl cmake ninja-build g++ pkg-config libdbus-1-dev libglib2.0-dev libssl-dev libpcre2-dev
  zlib1g-dev libicu-dev libb2-dev libzstd-dev libproxy-dev libdouble-conversion-dev libbrotli-dev libkrb5-dev libsctp-dev
  libatspi2.0-dev libdrm-dev libfontconfig-dev libfreetype-dev libgbm-dev libgl-dev libgl1-mesa-dev libgles-dev
  libegl-dev libharfbuzz-dev libinput-dev libjpeg-dev libmd4c-dev libmd4c-html0-dev libmtdev-dev libpng-dev libts-dev
  libudev-dev libvulkan-dev libx11-dev libx11-xcb-dev libxcb-glx0-dev libxcb-icccm4-dev libxcb-image0-dev
  libxcb-keysyms1-dev libxcb-randr0-dev libxcb-render-util0-dev libxcb-render0-dev libxcb-shape0-dev libxcb-shm0-dev
  libxcb-sync-dev libxcb-util-dev libxcb-xfixes0-dev libxcb-xinerama0-dev libxcb-xinput-dev libxcb-xkb-dev libxcb1-dev
  libxext-dev libxfixes-dev libxi-dev libxkbcommon-dev libxkbcommon-x11-dev libxrender-dev)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The source: the .dsc of the installed version from Debian's archive (or its
# security archive), and each file it lists, checked against the .dsc's
# SHA-256; dpkg-source unpacks them and applies Debian's patches.
upstream="${version#*:}"
upstream="${upstream%-*}"
dsc="${source_package}_${version#*:}.dsc"
tree="$cache/src/qtbase-everywhere-src-${upstream%%+*}"
if [ ! -d "$tree" ]; then
  mkdir -p "$cache/src"
  cd "$cache/src"
  pool=""
  for archive in https://deb.debian.org/debian https://deb.debian.org/debian-security; do
    url="$archive/pool/main/${source_package:0:1}/$source_package"
    if curl -fsSL -o "$dsc" "$url/$dsc"; then
      pool="$url"
      break
    fi
  done
  [ -n "$pool" ] || { echo "build-qt-tsan: $dsc is in neither of Debian's archives"; exit 1; }
  checksums="$(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")"
  [ -n "$checksums" ] || { echo "build-qt-tsan: $dsc lists no SHA-256"; exit 1; }
  while read -r sum _ name; do
    [ -f "$name" ] && sha256sum --status -c <<< "$sum  $name" || curl -fsSL -o "$name" "$pool/$name"
  done <<< "$checksums"
  awk '{print $1 "  " $3}' <<< "$checksums" | sha256sum -c
  dpkg-source -x "$dsc" "$tree.new"
  mv "$tree.new" "$tree"
fi

# Debian's configuration (debian/rules: features and install paths), less
# SQL, printing and the GTK theme (libraries and plug-ins not built here),
# with the sanitizer, at -O1 for speed.
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -G Ninja -S "$tree" -B "$cache/build" "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DFEATURE_sanitize_thread=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DINSTALL_BINDIR=lib/qt6/bin -DINSTALL_LIBDIR="lib/$arch" \
  -DINSTALL_LIBEXECDIR=lib/qt6/libexec -DINSTALL_ARCHDATADIR="lib/$arch/qt6" -DINSTALL_DATADIR=share/qt6 \
  -DINSTALL_HOSTDATADIR="lib/$arch/qt6" -DINSTALL_DOCDIR=share/qt6/doc -DINSTALL_SYSCONFDIR=/etc/xdg \
  -DINSTALL_INCLUDEDIR="include/$arch/qt6" -DINSTALL_PLUGINSDIR="lib/$arch/qt6/plugins" \
  -DINSTALL_QMLDIR="lib/$arch/qt6/qml" -DINSTALL_EXAMPLESDIR="lib/$arch/qt6/examples" \
  -DINSTALL_TRANSLATIONSDIR=share/qt6/translations -DINSTALL_MKSPECSDIR="lib/$arch/qt6/mkspecs" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$arch/cmake" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_gtk=OFF \
  -DFEATURE_testlib=ON -DFEATURE_accessibility=ON -DFEATURE_fontconfig=ON -DFEATURE_freetype=ON \
  -DFEATURE_harfbuzz=ON -DFEATURE_jpeg=ON -DFEATURE_system_jpeg=ON -DFEATURE_png=ON -DFEATURE_system_png=ON \
  -DFEATURE_directfb=OFF \
  -DFEATURE_mimetype_database=OFF -DFEATURE_dbus_linked=ON -DFEATURE_doubleconversion=ON \
  -DFEATURE_system_doubleconversion=ON -DFEATURE_glib=ON -DFEATURE_icu=ON -DFEATURE_pcre2=ON \
  -DFEATURE_system_pcre2=ON -DFEATURE_zlib=ON -DFEATURE_system_zlib=ON -DFEATURE_ssl=ON -DFEATURE_openssl=ON \
  -DFEATURE_libproxy=ON -DFEATURE_system_proxies=ON -DFEATURE_system_libb2=ON -DFEATURE_sctp=ON \
  -DFEATURE_rpath=OFF -DFEATURE_relocatable=OFF -DFEATURE_zstd=ON -DFEATURE_brotli=ON -DFEATURE_gssapi=ON
ninja -C "$cache/build" -j "${JOBS:-$(nproc)}" Core Network DBus Concurrent Gui Widgets QOffscreenIntegrationPlugin

# Every symbol (with its version) the installed libraries export is exported
# here too, so that the installed Qt libraries above these, built against
# those, run on these; but for the standard library's own inline entities
# (std::piecewise_construct and the like) that Debian's optimised build
# happens to export and nothing refers to.
exported() {
  nm -D --defined-only --with-symbol-versions "$1" | awk '{print $NF}' | grep -v -E '^_Z(T[ISV])?St' | sort -u
}
for lib in Core Network DBus Concurrent Gui Widgets; do
  lacking="$(comm -23 <(exported "/usr/lib/$arch/libQt6$lib.so.6") <(exported "$libs/libQt6$lib.so.6"))"
  if [ -n "$lacking" ]; then
    echo "build-qt-tsan: libQt6$lib.so.6 lacks symbols of the installed one:"
    head -20 <<< "$lacking"
    exit 1
  fi
done
echo "$version" > "$cache/built"
echo "$libs" >&3
