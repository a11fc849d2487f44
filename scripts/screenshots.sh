#!/usr/bin/env bash
# Saves a picture of every window and web picture the program has, at 100% and
# 200% scale, into OUTDIR (default: build/screenshots).
#
# 1. The program itself: started offscreen on a temporary home folder with
#    six weeks of generated data and the fake WeatherLink Live on loopback
#    (tests/peers), it tours its windows once it has stored a sample, saves
#    each as <name>@<scale>x.png and quits (SKYLOOM_SCREENSHOT_TOUR); among
#    them the first start's first question (FirstStartQuestion) and the note
#    Gauges -> Floater gives while the floater is off (FloaterSwitchedOff).
# 2. Each room's tests named Screenshots.*, which build their window or
#    picture offscreen from generated data and save it (among them the tray
#    icon at the sizes trays give it, TrayIconOn*Panel, and eight times larger,
#    TrayIconOn*PanelMagnified).
# 3. With openbox, trayer and ImageMagick's import installed, the program on a
#    real X display (scripts/windows-x11.sh): the tray, and X11-*.png of the
#    whole screen: Statistics, the journal, the preferences and the webcam
#    window before a quit and after the next start, the floater on a desktop
#    without compositing, the windows' title-bar icon at each of its sizes,
#    and a first start's two questions: the first the moment it maps, then
#    each answered in turn.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
mkdir -p "$out"
if [ ! -d build ]; then
  bash scripts/bootstrap.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --parallel "${JOBS:-$(nproc)}"

work="$(mktemp -d /tmp/skyloom-screenshots-XXXXXX)"
peer_pid=""
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The fake WeatherLink Live, on a loopback address of its own.
source scripts/fake-station.sh
start_fake_station "$work"

if [ -n "$station" ]; then
  for scale in 1 2; do
    home="$work/home$scale"
    mkdir -p "$home"
    # Settings for the fake station and the generated data, written by the
    # program's own classes.
    SKYLOOM_SCREENSHOT_HOME="$home" SKYLOOM_SCREENSHOT_STATION="$station" QT_QPA_PLATFORM=offscreen \
      build/tests/test_app --gtest_filter='ScreenshotHome.*' --gtest_brief=1 > /dev/null
    (
      export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
             XDG_CACHE_HOME="$home/.cache"
      QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" SKYLOOM_SCREENSHOT_TOUR="$out" \
        timeout 300 build/skyloom > "$work/program$scale.log" 2>&1
    ) || echo "The program's tour at scale $scale ended with status $? (log: $work/program$scale.log)" >&2
  done
else
  echo "The fake WeatherLink Live did not start ($(cat "$work/peer/out" "$work/peer/err" 2>/dev/null | head -n3));" \
       "the program's own windows are left out." >&2
fi

# The tray icon as a real tray (trayer under openbox on Xvfb) shows it, when
# those are installed.
if command -v trayer > /dev/null && command -v openbox > /dev/null && command -v import > /dev/null; then
  SHOTS="$out" bash scripts/windows-x11.sh build > "$work/windows.log" 2>&1 ||
    echo "The window check under openbox ended with status $? (log: $work/windows.log)" >&2
fi

for scale in 1 2; do
  for exe in build/tests/test_*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" SKYLOOM_SCREENSHOT_DIR="$out" \
      "$exe" --gtest_filter='Screenshots*' --gtest_brief=1 > /dev/null
  done
done
ls "$out"
