#!/usr/bin/env bash
# Where the program's windows land under a real window manager: Xvfb with
# openbox and trayer (a 24 px tray along the bottom edge), the fake
# WeatherLink Live on loopback and a home with some days of history.
#
#   bash scripts/windows-x11.sh [BUILD_DIR]
#
# Three starts, each printing every shown window (title, content and frame
# rectangles) and what it found:
#   first-start  no saved frames; the log, the control panel and two graph
#                windows open: no two frames share a spot, the control panel
#                does not cover the log
#   top-edge     the temperature graph moved to the top edge, the program
#                quit and started again: the window comes back where it was
#   off-screen   the control panel's frame saved below the bottom edge: it
#                comes back within the available area, clear of the tray
# With SHOTS=DIR it also saves the tray as trayer shows it (24 px high, the
# program's icon at its real size) as DIR/TrayIconInTrayer@1x.png.
# Needs openbox, trayer, xdotool, xwininfo/xprop (x11-utils) and import
# (imagemagick) for the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
# PROGRAM=/path/to/skyloom runs another build on the same home.
program="$(realpath "${PROGRAM:-$build/skyloom}")"
for tool in xvfb-run openbox trayer xdotool xwininfo xprop; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/skyloom-windows-XXXXXX)"
peer_pid=""
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/fake-station.sh
start_fake_station "$work"
[ -n "$station" ] || { echo "The fake WeatherLink Live did not start" >&2; exit 1; }

home="$work/home"
mkdir -p "$home"
SKYLOOM_SCREENSHOT_HOME="$home" SKYLOOM_SCREENSHOT_STATION="$station" SKYLOOM_SCREENSHOT_DAYS="${DAYS:-14}" \
  QT_QPA_PLATFORM=offscreen "$build/tests/test_app" --gtest_filter='ScreenshotHome.*' --gtest_brief=1 > /dev/null

xvfb-run -a -s "-screen 0 1600x1000x24" bash -s "$home" "$program" "${SHOTS:-}" <<'INNER'
set -u
home="$1" program="$2" shots="$3"
plist="$home/.config/com.ostrel.skyloom.plist"
openbox > /dev/null 2>&1 & wm=$!
sleep 1
trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 --SetDockType true --SetPartialStrut true > /dev/null 2>&1 & tray=$!
sleep 1
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb

# KEY=VALUE pairs into the settings file: YES/NO as booleans, DEL removes.
settings() {
  python3 - "$plist" "$@" <<'PY'
import plistlib, sys
path = sys.argv[1]
with open(path, "rb") as f:
    d = plistlib.load(f)
for kv in sys.argv[2:]:
    k, v = kv.split("=", 1)
    if v == "DEL":
        d.pop(k, None)
    elif v in ("YES", "NO"):
        d[k] = v == "YES"
    else:
        d[k] = v
with open(path, "wb") as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_XML)
PY
}
setting() { python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb")).get(sys.argv[2],""))' "$plist" "$1"; }

start() {
  : > "$home/program.log"
  "$program" >> "$home/program.log" 2>&1 &
  pid=$!
  # The graph windows open once the history is read and a sample stored.
  for _ in $(seq 1 150); do
    grep -q "entry: Temperature " "$home/program.log" 2> /dev/null && break
    sleep 1
  done
  sleep 5
}
stop() {
  kill -TERM "$pid"
  for _ in $(seq 1 300); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
}

# One line per shown window: title|content x y w h|frame x y w h
windows() {
  for w in $(xdotool search --pid "$pid" --onlyvisible --name '.' 2>/dev/null); do
    name="$(xdotool getwindowname "$w")"
    eval "$(xdotool getwindowgeometry --shell "$w")"
    ext="$(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')"
    IFS=, read -r l r t b <<< "${ext:-0,0,0,0}"
    echo "$name|$X $Y $WIDTH $HEIGHT|$((X - l)) $((Y - t)) $((WIDTH + l + r)) $((HEIGHT + t + b))"
  done
}
area="$(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d ' ' | cut -d, -f1-4 | tr , ' ')"
echo "available area: $area (screen 1600x1000, tray 24 px at the bottom)"

report() {
  python3 - "$1" "$area" <<'PY'
import sys
lines = [l.split("|") for l in sys.argv[1].strip().splitlines() if l.strip()]
ax, ay, aw, ah = map(int, sys.argv[2].split())
frames = {}
for name, content, frame in lines:
    fx, fy, fw, fh = map(int, frame.split())
    inside = fx >= ax and fy >= ay and fx + fw <= ax + aw and fy + fh <= ay + ah
    print(f"  {name:28} content {content:20} frame {frame:20} {'inside' if inside else 'OUTSIDE'} the available area")
    frames[name] = (fx, fy, fw, fh)
names = list(frames)
for i, a in enumerate(names):
    for b in names[i + 1:]:
        (x1, y1, w1, h1), (x2, y2, w2, h2) = frames[a], frames[b]
        if (x1, y1) == (x2, y2):
            print(f"  SAME SPOT: {a} and {b}")
        elif x1 < x2 + w2 and x2 < x1 + w1 and y1 < y2 + h2 and y2 < y1 + h1:
            print(f"  overlap: {a} and {b}")
PY
}

echo "== first-start"
settings SkyloomImportComplete=YES TempGraphWinOpen=YES DewGraphWinOpen=YES
start
first="$(windows)"
report "$first"
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  import -window root -crop 120x24+1480+976 "$shots/TrayIconInTrayer@1x.png"
  echo "  tray: $shots/TrayIconInTrayer@1x.png"
fi

echo "== top-edge"
tw="$(xdotool search --pid "$pid" --onlyvisible --name 'Outside Temperature' | head -n1)"
xdotool windowmove "$tw" 400 0
sleep 2
echo "  moved: $(windows | grep '^Outside Temperature|')"
xdotool windowmove "$tw" 400 1
sleep 2
before="$(windows | grep '^Outside Temperature|')"
echo "  before quit: $before"
stop
echo "  saved: $(setting tempWinPos)"
start
after="$(windows | grep '^Outside Temperature|')"
echo "  after start: $after"
[ "${before#*|}" = "${after#*|}" ] && echo "  same place" || echo "  MOVED"

echo "== off-screen"
panel="$(windows | grep '^Skyloom|' | head -n1)"
stop
read -r _ _ pw ph <<< "$(echo "$panel" | cut -d'|' -f2)"
settings "SkyloomTodayWindow21=1500 990 $pw $ph 0 0 1600 1000"
start
report "$(windows | grep '^Skyloom|')"
stop

kill "$tray" "$wm" 2> /dev/null
wait 2> /dev/null
INNER
