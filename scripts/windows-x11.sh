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
#   frames       Statistics, the journal, the preferences and the webcam
#                window (a webcam reading a picture file) moved, the program
#                quit and started again: each comes back where it was (the
#                journal and the webcam reopened, having been open at quit)
#   floater      the floater switched on, on this desktop without a
#                compositing manager: only its picture and texts are seen;
#                then dragged away, the program quit and started again: it
#                comes back where it was left
#   location     the first start's Location tab: the name typed, the
#                latitude's degrees clicked and 53 typed there: no message,
#                the degrees hold 53 and the name is not stored; then Store:
#                the name stored, one "Details Stored" message
#   webcam       the webcam switched on with no picture yet, the program left
#                running past the first time-lapse frames: the diagnostics
#                file holds no "Couldn't read picture file", and a frame is
#                stored once the webcam has written its picture
#   icons        the title-bar icon the control panel hands the window
#                manager, at each size it holds
#   questions    a first start's two questions, with a desktop whose opener
#                fails on the manual after a few seconds: the first drawn as
#                soon as it shows (X11-questions-0-first-show.png is taken the
#                moment it maps), one at a time, and "Setup" opens the
#                preferences on the Location tab, the manual's message over them
# ONLY="floater questions" runs just those (first-start, top-edge and
# off-screen run together, as one leads to the next).
# With SHOTS=DIR it also saves the tray as trayer shows it (24 px high, the
# program's icon at its real size) as DIR/TrayIconInTrayer@1x.png, and the
# pictures of the later starts: DIR/X11-*.png.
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

xvfb-run -a -s "-screen 0 1600x1000x24" bash -s "$home" "$program" "${SHOTS:-}" "${ONLY:-}" <<'INNER'
set -u
home="$1" program="$2" shots="$3" only="$4"
want() {
  [ -z "$only" ] && return 0
  local s
  for s in "$@"; do [[ " $only " == *" $s "* ]] && return 0; done
  return 1
}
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

settings SkyloomImportComplete=YES
if want first-start top-edge off-screen; then
echo "== first-start"
settings TempGraphWinOpen=YES DewGraphWinOpen=YES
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
fi

# The whole screen, when pictures are asked for.
shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  import -window root "$shots/X11-$1.png"
  echo "  picture: $shots/X11-$1.png"
}
# Opens the Skyloom menu of the control panel's bar and its second item,
# Preferences.
# The largest shown window of the program whose title matches (the tray's
# icon is a window titled like the control panel).
largest() {
  for w in $(xdotool search --all --pid "$pid" --onlyvisible --name "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$((WIDTH * HEIGHT)) $w"
  done | sort -n | tail -n1 | cut -d' ' -f2
}
open_prefs() {
  local p
  p="$(largest '^Skyloom$')"
  [ -n "$p" ] || return 0
  xdotool windowactivate --sync "$p" 2> /dev/null || true
  sleep 0.5
  xdotool mousemove --window "$p" 24 10 click 1
  sleep 1
  xdotool key Down Down Return
  sleep 2
}
where() { windows | grep "^$1|" | head -n1 | cut -d'|' -f3; }

if want frames; then
echo "== frames"
convert -size 640x480 gradient:SkyBlue-white "$home/camera.jpg"
settings StatsWinOpen=YES JournalWinOpen=YES webcamWinOpen=YES WebCamGlobalEnabled=YES webCamSource=1 \
  "webcamLocalFilePath=$home/camera.jpg"
start
open_prefs
for spot in "Statistics 40 300" "Weather Journal 200 120" "Preferences 560 200" "Webcam 900 168"; do
  name="${spot% * *}" xy="${spot#"${spot% * *}" }"
  w="$(largest "^$name")"
  if [ -z "$w" ]; then echo "  $name: not open"; continue; fi
  xdotool windowmove "$w" ${xy% *} ${xy#* }
done
sleep 2
declare -A left
for name in "Statistics" "Weather Journal" "Preferences" "Webcam"; do
  left[$name]="$(where "$name")"
  echo "  $name before quit: ${left[$name]:-not open}"
done
shot frames-before-quit
stop
start
open_prefs
for name in "Statistics" "Weather Journal" "Preferences" "Webcam"; do
  now="$(where "$name")"
  if [ -z "$now" ]; then verdict="NOT OPEN"; elif [ "$now" = "${left[$name]}" ]; then verdict="same place"; else verdict="MOVED"; fi
  echo "  $name after start: ${now:-not open}  $verdict"
done
shot frames-after-start
stop
fi

if want floater; then
echo "== floater"
settings floaterLocation=1
# A light desktop behind it, on which a see-through window's black shows.
if command -v convert > /dev/null && command -v display > /dev/null; then
  convert -size 1600x1000 gradient:LightSkyBlue-white "$home/desktop.png" && display -window root "$home/desktop.png"
fi
start
shot floater
floater_at() {
  xdotool search --all --pid "$pid" --onlyvisible --classname '.' 2>/dev/null | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"; [ "$WIDTH" = 164 ] && [ "$HEIGHT" = 124 ] && echo "$X $Y"; done | head -n1
}
fw="$(floater_at)"
echo "  floater at: ${fw:-not found} (available area: $area)"
if [ -n "$shots" ] && [ -n "$fw" ]; then
  import -window root -crop "260x200+$(( ${fw% *} - 48 ))+$(( ${fw#* } - 38 ))" "$shots/X11-floater-corner.png"
fi
if [ -n "$fw" ]; then
  # Dragged by its picture to the middle of the screen, as the user would.
  read -r fx fy <<< "$fw"
  xdotool mousemove $((fx + 82)) $((fy + 40)) mousedown 1
  sleep 0.3
  for step in 1 2 3 4 5; do
    xdotool mousemove $((fx + 82 + (700 - fx) * step / 5)) $((fy + 40 + (400 - fy) * step / 5))
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 1
  left="$(floater_at)"
  echo "  dragged to: $left"
  stop
  echo "  saved: $(setting FloaterWindowFrame)"
  start
  again="$(floater_at)"
  [ "$again" = "$left" ] && verdict="same place" || verdict="MOVED"
  echo "  after start: ${again:-not found}  $verdict"
  shot floater-after-start
fi
stop
settings floaterLocation=0 FloaterWindowFrame=DEL
fi

if want icons; then
echo "== icons"
start
panel_id="$(largest '^Skyloom$')"
xprop -id "$panel_id" -notype 32c _NET_WM_ICON > "$home/icon.txt" 2>/dev/null || true
python3 - "$home/icon.txt" "${shots:-}" <<'PY'
import re, struct, sys, zlib
text = open(sys.argv[1]).read()
nums = [int(n) for n in re.findall(r"-?\d+", text.split("=", 1)[1])] if "=" in text else []
icons, i = [], 0
while i + 2 <= len(nums):
    w, h = nums[i], nums[i + 1]
    if w <= 0 or h <= 0 or i + 2 + w * h > len(nums):
        break
    icons.append((w, h, nums[i + 2:i + 2 + w * h]))
    i += 2 + w * h
print("  icon sizes:", ", ".join(f"{w}x{h}" for w, h, _ in icons) or "none")
if sys.argv[2] and icons:
    # Each size at four times, side by side on white.
    z = 4
    width = sum(w * z + 8 for w, _, _ in icons) + 8
    height = max(h for _, h, _ in icons) * z + 16
    rows = [[(255, 255, 255)] * width for _ in range(height)]
    x0 = 8
    for w, h, px in icons:
        for y in range(h * z):
            for x in range(w * z):
                p = px[(y // z) * w + x // z] & 0xFFFFFFFF
                a, r, g, b = p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255
                rows[8 + y][x0 + x] = tuple((c * a + 255 * (255 - a)) // 255 for c in (r, g, b))
        x0 += w * z + 8
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(sys.argv[2] + "/X11-window-icon.png", "wb").write(png)
    print("  picture:", sys.argv[2] + "/X11-window-icon.png")
PY
stop
fi

if want questions; then
echo "== questions"
# A desktop opener that gives up on the manual after a few seconds.
mkdir -p "$home/bin"
printf '#!/bin/sh\nsleep 6\nexit 3\n' > "$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"
settings docsVersion=0 locationSet=NO StatsWinOpen=NO JournalWinOpen=NO
# The program's shown message box (a dialog window), if any.
question() {
  local w
  for w in $(xdotool search --all --pid "$pid" --onlyvisible --name '.' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2> /dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && { echo "$w"; return; }
  done
}
# The first question, the moment its box maps.
: > "$home/program.log"
PATH="$home/bin:$PATH" "$program" >> "$home/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 1500); do
  box="$(question)"
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -n "$box" ]; then shot questions-0-first-show; else echo "  no question box seen"; fi
for _ in $(seq 1 150); do
  grep -q "entry: Temperature " "$home/program.log" 2> /dev/null && break
  sleep 1
done
sleep 5
# Brings the question's box to the front and answers it with its default
# button, Yes.
answer() {
  local w
  w="$(question)"
  [ -n "$w" ] || { echo "  no \"$1\" question on screen"; return 0; }
  xdotool windowactivate --sync "$w" 2> /dev/null || true
  xdotool mousemove --window "$w" 10 10 click 1
  sleep 0.5
  xdotool key Return
}
shot questions-1-welcome
answer "^Welcome To Skyloom"
sleep 10
echo "  on screen after answering the first: $(windows | cut -d'|' -f1 | tr '\n' ';')"
shot questions-2-setup
answer "^Setup$"
sleep 3
echo "  on screen after answering Setup: $(windows | cut -d'|' -f1 | tr '\n' ';')"
shot questions-3-after-setup
stop
fi

if want location; then
echo "== location"
settings docsVersion=0 locationSet=NO StatsWinOpen=NO JournalWinOpen=NO Location1=DEL Location1search=DEL \
  locLatitude=DEL
start
# The program's shown message boxes (dialog windows).
dialogs() {
  local w
  for w in $(xdotool search --all --pid "$pid" --onlyvisible --name '.' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2> /dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$w"
  done
}
# The welcome answered No (Escape), the set-up question Yes (Return): the
# preferences open on the Location tab.
for key in Escape Return; do
  w=""
  for _ in $(seq 1 30); do
    w="$(dialogs | head -n1)"
    [ -n "$w" ] && break
    sleep 1
  done
  [ -n "$w" ] || { echo "  no question on screen"; break; }
  xdotool windowactivate --sync "$w" 2> /dev/null || true
  sleep 0.5
  xdotool key "$key"
  sleep 2
done
p="$(largest '^Preferences')"
if [ -z "$p" ]; then
  echo "  the preferences did not open"
else
  xdotool windowactivate --sync "$p" 2> /dev/null || true
  sleep 1
  shot location-0-tab
  # Places within the tab, from the picture at 100 % (NAME_AT and
  # DEGREES_AT give others, "x y" from the window's content's top left).
  read -r nx ny <<< "${NAME_AT:-200 86}"
  read -r dx dy <<< "${DEGREES_AT:-118 156}"
  xdotool mousemove --window "$p" "$nx" "$ny" click 1
  sleep 0.5
  xdotool key End shift+Home
  xdotool type --delay 60 "Hilltop Farm"
  xdotool mousemove --window "$p" "$dx" "$dy" click 1
  sleep 1
  xdotool key ctrl+a
  xdotool type --delay 60 "53"
  xdotool key Tab
  sleep 1
  echo "  after the degrees: $(dialogs | wc -l) message(s); locLatitude $(setting locLatitude);" \
    "Location1 '$(setting Location1)'"
  shot location-1-degrees-typed
  # The Store button, at the name field's right end.
  read -r sx sy <<< "${STORE_AT:-$(xdotool getwindowgeometry --shell "$p" | sed -n 's/WIDTH=//p' | awk '{print $1 - 50}') $ny}"
  xdotool mousemove --window "$p" "$nx" "$ny" click 1
  sleep 0.5
  xdotool key End
  xdotool type --delay 60 " East"
  xdotool mousemove --window "$p" "$sx" "$sy" click 1
  sleep 2
  echo "  after Store: $(dialogs | wc -l) message(s); Location1 '$(setting Location1)'"
  shot location-2-stored
  # The message answered, then Return in the name field.
  w="$(dialogs | head -n1)"
  [ -n "$w" ] && xdotool windowactivate --sync "$w" 2> /dev/null && xdotool key Return
  sleep 1
  xdotool windowactivate --sync "$p" 2> /dev/null || true
  xdotool mousemove --window "$p" "$nx" "$ny" click 1
  sleep 0.5
  xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace Return
  sleep 2
  echo "  after Return: $(dialogs | wc -l) message(s); Location1 '$(setting Location1)'"
fi
stop
settings locationSet=YES
fi

if want webcam; then
echo "== webcam"
convert -size 640x480 gradient:SkyBlue-white "$home/camera.jpg"
settings WebCamGlobalEnabled=YES webCamSource=1 "webcamLocalFilePath=$home/camera.jpg" MovieCaptureRateInSeconds=30
rm -f "$home/.local/share/SLWeb/webcamForPicture.jpg"
logs="$home/.local/share/Logs/Skyloom"
before="$(cat "$logs"/* 2> /dev/null | grep -c "Couldn't read picture file" || true)"
start
# The movie thread's first frame comes a minute after it starts, the next
# ones every 30 seconds.
sleep 100
after="$(cat "$logs"/* 2> /dev/null | grep -c "Couldn't read picture file" || true)"
echo "  \"Couldn't read picture file\" lines written this run: $((after - before))"
echo "  time-lapse frames stored: $(find "$home" -name 'webcam_*.jpg' | wc -l)"
stop
settings WebCamGlobalEnabled=NO
fi

kill "$tray" "$wm" 2> /dev/null
wait 2> /dev/null
INNER
