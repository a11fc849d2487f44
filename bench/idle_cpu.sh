#!/usr/bin/env bash
# How much of a core the program takes when nothing happens but the normal
# sampling, on a real X display, in three states:
#   cc-open       the control panel, the log and the current-conditions panel
#   cc-minimised  the same with the current-conditions panel minimised
#   panel-log     only the control panel and the log
#   cc-open-webcam, panel-log-webcam
#                 the same with the webcam on, reading a file picture that is
#                 replaced every 30 s (WEBCAM_PERIOD) and making its movies
#                 (not among the default states: STATES names them)
# and how long a quit takes, with the station answering and silent.
#
#   bash bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
#
# Each state runs the program afresh under Xvfb (xvfb-run -a, QT_QPA_PLATFORM=xcb,
# openbox as window manager and trayer as tray when they are installed) on a
# temporary home with 25 months of generated history and the fake WeatherLink
# Live (tests/peers) answering on loopback, sampling every 60 s. Once the
# first sample is stored (its line is in the log; the first one fills the gap
# since the history's end and may take a while) and SETTLE more seconds
# (default 20) have passed, it reads the process's user + system CPU time
# from /proc/PID/stat, waits SECONDS (default 60) and reads it again: the
# figure is the share of one core. The quit is SIGTERM (the program's normal
# quit) and its figure the time until the process has exited; "silent" has
# the station hang on every request from 2 s before the quit.
#
# DAY_FRAMES=1 gives the webcam states the frames a camera would have saved
# since midnight, one every 30 s, so that the movies made when the hour
# turns (the hour's and the day's so far) are of their real size.
# HOUR_TURN=1 (with DAY_FRAMES=1: 2,520 frames, 21 hours' worth, modified
# through today so far) puts the measured seconds around the next full hour,
# when the day's and the hour's movies are made: the program starts, settles,
# and waits until SECONDS/2 before the hour (start it within the hour before).
# That is the first turn after a start, with the day's movie still to make.
# A local MIDNIGHT turn is the same with a time zone whose next full hour is
# 00:00 (start at about 23:46 local: at 05:05 UTC, TZ='<+1841>-18:41'): the
# frames, modified through today so far, are then the ended day's, and the
# measured turn is the one that ends that day, its movie not caught up yet.
# The hour is the local one: a time zone with an offset in minutes, e.g.
# TZ='<+0015>-00:15', brings a turn at any minute of the clock's hour.
# HOUR_TURN=2 measures an ordinary turn instead, one that appends the hour's
# frames to the movie the turn before made: 2,400 frames (00:00:00 to
# 19:59:30 by their names) modified between midnight and the previous full
# hour, the day's movie and its record built from them as at that hour
# (bench_movies --day-movie-at, in the home's settings), then the hour's 120
# frames (20:00:00 to 20:59:30) modified since; start it within the hour
# before a turn other than midnight's and 01:00's. (The frames the program
# itself saves meanwhile are named by the clock and sort before the made-up
# ones, so the measured turn appends just those 120.)
# WINDOW=N also prints the share of each N-second stretch of the measured
# seconds (a burst that the whole figure averages away shows there).
# THREADS=1 adds each thread's share; PROFILE=perf or PROFILE=strace records
# the measured seconds with perf record -g or strace -f -c into PROFILE_DIR
# (PROFILE=strace-main: the main thread's polls with their time-outs, or the
# calls STRACE_CALLS names, e.g. STRACE_CALLS=futex,writev,newfstatat).
#
# PROGRAM=/path/to/skyloom runs another build of the program on the same home
# (the home is always prepared by BUILD_DIR's test_app).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
seconds="${2:-60}"
program="$(realpath "${PROGRAM:-$build/skyloom}")"
settle="${SETTLE:-20}"
days="${DAYS:-760}"

work="$(mktemp -d /tmp/skyloom-idle-XXXXXX)"
peer_pid=""
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/fake-station.sh
start_fake_station "$work"
[ -n "$station" ] || { echo "The fake WeatherLink Live did not start: $(cat "$work/peer/out" "$work/peer/err")" >&2; exit 1; }

# One prepared home, copied for each run.
home0="$work/home0"
mkdir -p "$home0"
SKYLOOM_SCREENSHOT_HOME="$home0" SKYLOOM_SCREENSHOT_STATION="$station" SKYLOOM_SCREENSHOT_DAYS="$days" \
  QT_QPA_PLATFORM=offscreen "$build/tests/test_app" --gtest_filter='ScreenshotHome.*' --gtest_brief=1 > /dev/null

# Writes settings KEY=VALUE into a home's settings file: YES and NO as
# booleans, whole numbers as integers, anything else as text.
set_keys() {
  python3 - "$1/.config/com.ostrel.skyloom.plist" "${@:2}" <<'PY'
import plistlib, sys
path = sys.argv[1]
with open(path, "rb") as f:
    d = plistlib.load(f)
for kv in sys.argv[2:]:
    k, v = kv.split("=", 1)
    if v in ("YES", "NO"):
        d[k] = v == "YES"
    elif v.lstrip("-").isdigit():
        d[k] = int(v)
    else:
        d[k] = v
with open(path, "wb") as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_XML)
PY
}

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Runs one state inside its own X display; prints "<state> <percent>" or
# "<quit-state> <seconds>".
run_one() {
  local state="$1" home="$work/home-$1"
  rm -rf "$home"; cp -a "$home0" "$home"
  case "$state" in
    cc-open*|cc-minimised) set_keys "$home" CCWinOpen=YES controllerWinOpen=YES logWinOpen=YES ;;
    *) set_keys "$home" CCWinOpen=NO controllerWinOpen=YES logWinOpen=YES ;;
  esac
  case "$state" in
    *-webcam)
      # A camera that saves a picture file: the webcam's local file source.
      convert -size 640x480 gradient:SkyBlue-white "$home/camera-a.jpg"
      convert -size 640x480 gradient:SteelBlue-white "$home/camera-b.jpg"
      cp "$home/camera-a.jpg" "$home/camera.jpg"
      set_keys "$home" WebCamGlobalEnabled=YES webCamSource=1 "webcamLocalFilePath=$home/camera.jpg"
      if [ -n "${DAY_FRAMES:-}" ]; then
        convert -size 320x240 gradient:SkyBlue-white "$home/frame.jpg"
        # PART: all (HOUR_TURN=1), before (the frames up to the previous full
        # hour) or hour (the hour's since) of HOUR_TURN=2.
        day_frames() {
          PART="$1" python3 - "$home/frame.jpg" "$home/.local/share/SkyloomMedia/Pictures" <<'PY'
import os, shutil, sys, time
frame, folder = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
now = time.time()
t = time.mktime(time.localtime(now)[:3] + (0, 0, 0, 0, 0, -1))
part = os.environ.get("PART", "")
if part:
    # A day's frames until 21:00 by their names, modified through today so
    # far (all), or the first 2,400 modified until the previous full hour
    # (before) and the last 120 modified since (hour).
    midnight = t
    hour = time.mktime(time.localtime(now)[:3] + (time.localtime(now).tm_hour, 0, 0, 0, 0, -1))
    first, last, since, until = {"all": (0, 2520, midnight, now - 120),
                                 "before": (0, 2400, midnight, hour - 60),
                                 "hour": (2400, 2520, hour, now - 120)}[part]
    for i in range(first, last):
        path = os.path.join(folder, "webcam_%02d_%02d_%02d.jpg" % (i // 120, i // 2 % 60, i % 2 * 30))
        shutil.copyfile(frame, path)
        m = since + (until - since) * (i - first) / (last - first)
        os.utime(path, (m, m))
else:
    while t < now - 60:
        lt = time.localtime(t)
        path = os.path.join(folder, "webcam_%02d_%02d_%02d.jpg" % (lt.tm_hour, lt.tm_min, lt.tm_sec))
        shutil.copyfile(frame, path)
        os.utime(path, (t, t))
        t += 30
PY
        }
        case "${HOUR_TURN:-}" in
          "") day_frames "" ;;
          2)
            day_frames before
            HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
              XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=offscreen \
              "$build/bench/bench_movies" --day-movie-at "$(date +%H):00:10" > /dev/null
            day_frames hour ;;
          *) day_frames all ;;
        esac
      fi ;;
  esac
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -s "$state" "$home" "$program" "$settle" "$seconds" "$ticks" \
    "$work/peer" "${WINDOW:-0}" "${WEBCAM_PERIOD:-30}" "${HOUR_TURN:-}" > "$work/$state.out" 2> "$work/$state.err" <<'INNER' || true
set -u
state="$1" home="$2" program="$3" settle="$4" seconds="$5" ticks="$6" peer="$7" window="$8" period="$9"
hour_turn="${10}"
helpers=()
if [ -f "$home/camera.jpg" ]; then
  # The camera's next picture every period seconds.
  ( n=0; while sleep "$period"; do n=$((n + 1)); cp "$home/camera-$([ $((n % 2)) = 0 ] && echo a || echo b).jpg" "$home/camera.jpg.new" && mv "$home/camera.jpg.new" "$home/camera.jpg"; done ) &
  helpers+=($!)
fi
if command -v openbox > /dev/null; then openbox > /dev/null 2>&1 & helpers+=($!); sleep 1; fi
if command -v trayer > /dev/null; then trayer --edge bottom --align right --widthtype pixel --width 120 --SetDockType true --SetPartialStrut true \
    --height 24 > /dev/null 2>&1 & helpers+=($!); sleep 1; fi
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb
"$program" > "$home/program.log" 2>&1 &
pid=$!
# "<tid> <ticks> <name>" of each of the program's threads.
thread_ticks() {
  for t in /proc/$pid/task/*; do
    [ -r "$t/stat" ] || continue
    echo "${t##*/} $(sed 's/.*) //' "$t/stat" | awk '{ print $12 + $13 }') $(cat "$t/comm" 2>/dev/null)"
  done
}
for _ in $(seq 1 300); do
  grep -q "entry: Temperature " "$home/program.log" 2> /dev/null && break
  sleep 1
done
sleep "$settle"
if [ "$state" = cc-minimised ] && command -v xdotool > /dev/null; then
  for w in $(xdotool search --pid "$pid" --onlyvisible --name "Current Conditions" 2>/dev/null); do
    xdotool windowminimize "$w"
  done
  sleep 5
fi
case "$state" in
  quit-*)
    [ "$state" = quit-silent ] && echo hang > "$peer/reply"
    sleep 2
    start=$(date +%s.%N)
    kill -TERM "$pid"
    while kill -0 "$pid" 2> /dev/null; do sleep 0.05; done
    end=$(date +%s.%N)
    rm -f "$peer/reply"
    echo "$state $(echo "$end - $start" | bc -l)"
    ;;
  *)
    if [ -n "$hour_turn" ]; then
      # Until SECONDS/2 before the next full hour of local time (TZ may be
      # any offset, e.g. TZ='<+0015>-00:15' for a turn at a quarter to).
      read -r minute second < <(date '+%M %S')
      wait_s=$(( 3600 - (10#$minute * 60 + 10#$second) - seconds / 2 ))
      [ "$wait_s" -gt 0 ] && sleep "$wait_s"
    fi
    a=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    thread_ticks > "$home/threads.before"
    case "${PROFILE:-}" in
      perf) perf record -q -g -e cpu-clock -p "$pid" -o "$PROFILE_DIR/$state.perf" -- sleep "$seconds" > /dev/null 2>&1 ;;
      strace) timeout -s INT "$seconds" strace -f -c -p "$pid" -o "$PROFILE_DIR/$state.strace" 2> /dev/null || true ;;
      strace-main) timeout -s INT "$seconds" strace -tt -e trace=${STRACE_CALLS:-poll,ppoll} -p "$pid" -o "$PROFILE_DIR/$state.strace" 2> /dev/null || true ;;
      *)
        if [ "$window" -gt 0 ]; then
          left="$seconds" prev="$a"
          while [ "$left" -gt 0 ]; do
            step=$(( left < window ? left : window ))
            sleep "$step"
            now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
            echo "$(date +%T) $(echo "($now - $prev) * 100 / $ticks / $step" | bc -l)" >> "$home/windows.txt"
            prev="$now" left=$((left - step))
          done
        else
          sleep "$seconds"
        fi ;;
    esac
    b=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    thread_ticks > "$home/threads.after"
    echo "$state $(echo "($b - $a) * 100 / $ticks / $seconds" | bc -l)"
    kill -TERM "$pid"
    for _ in $(seq 1 300); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
    ;;
esac
for h in "${helpers[@]}"; do kill "$h" 2> /dev/null || true; done
wait 2> /dev/null
INNER
  cat "$work/$state.out"
}

echo "program: $program"
echo "history: $days days; sampling every 60 s; first sample + ${settle} s, then ${seconds} s measured"
print_line() {
  case "$1" in
    quit-*) printf '%-16s %6.2f s to exit after SIGTERM\n' $2 $3 ;;
    *) printf '%-16s %6.2f %% of a core (%.2f s of CPU in %s s)\n' $2 $3 "$(echo "$3 * $seconds / 100" | bc -l)" "$seconds" ;;
  esac
}
# The idle states run side by side, each on its own display (the figure is
# the program's own CPU time, so they do not count each other's work); the
# quits one after the other, as the silent one makes the station hang.
idle=() quits=()
for state in ${STATES:-cc-open cc-minimised panel-log quit-answering quit-silent}; do
  case "$state" in quit-*) quits+=("$state") ;; *) idle+=("$state") ;; esac
done
jobs_=()
for state in "${idle[@]}"; do
  run_one "$state" > "$work/$state.line" &
  jobs_+=($!)
  sleep 2
done
for j in "${jobs_[@]}"; do wait "$j" || true; done
for state in "${idle[@]}"; do print_line "$state" $(cat "$work/$state.line"); done
# WINDOW=N: each stretch's share, at the time it ended.
if [ "${WINDOW:-0}" -gt 0 ]; then
  for state in "${idle[@]}"; do
    echo "stretches of ${WINDOW} s in $state:"
    awk '{ printf "  %s %6.2f %%\n", $1, $2 }' "$work/home-$state/windows.txt" 2> /dev/null || true
  done
fi
# THREADS=1: each thread's share of a core in each idle state, busiest first.
if [ -n "${THREADS:-}" ]; then
  for state in "${idle[@]}"; do
    echo "threads of $state:"
    awk -v ticks="$ticks" -v seconds="$seconds" '
      NR == FNR { before[$1] = $2; next }
      { name = $3; for (i = 4; i <= NF; i++) name = name " " $i
        d = $2 - ($1 in before ? before[$1] : 0)
        if (d > 0) printf "  %6.3f %%  %s (%s)\n", d * 100 / ticks / seconds, name, $1 }' \
      "$work/home-$state/threads.before" "$work/home-$state/threads.after" | sort -rn
  done
fi
for state in "${quits[@]}"; do print_line "$state" $(run_one "$state"); done
