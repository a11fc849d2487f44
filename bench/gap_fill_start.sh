#!/usr/bin/env bash
# The program's start after it was off for GAP minutes (default 40): how long
# the store's gap filling takes ("DM: Want N historical minutes." to "Saving
# data set.", timed as the lines come), and how long /help takes from another
# address (127.0.0.2) throughout the start, asked every 0.2 s from the moment
# the remote-control server listens until 20 s after the first sample.
#
#   bash bench/gap_fill_start.sh [BUILD_DIR] [GAP]
#
# The program runs offscreen on a temporary home with 60 days of generated
# history that ends GAP minutes ago, reading the fake WeatherLink Live
# (tests/peers) on loopback. Its remote-control server takes the program's
# port, 49255: nothing else may hold it meanwhile. Everything stays on
# 127.0.0.0/8, and each request is bounded (curl --max-time 20).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
gap="${2:-40}"
work="$(mktemp -d /tmp/skyloom-gap-XXXXXX)"
peer_pid="" pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/fake-station.sh
start_fake_station "$work"
[ -n "$station" ] || { echo "The fake WeatherLink Live did not start" >&2; exit 1; }
home="$work/home"
mkdir -p "$home"
SKYLOOM_SCREENSHOT_HOME="$home" SKYLOOM_SCREENSHOT_STATION="$station" SKYLOOM_SCREENSHOT_DAYS=60 \
  SKYLOOM_SCREENSHOT_GAP="$gap" QT_QPA_PLATFORM=offscreen "$build/tests/test_app" \
  --gtest_filter='ScreenshotHome.*' --gtest_brief=1 > /dev/null 2>&1

export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=offscreen
# Each line of the program's output with the time it came.
( "$build/skyloom" 2>&1 & echo $! > "$work/pid"; wait ) | while IFS= read -r line; do
  printf '%s %s\n' "$(date +%s.%N)" "$line"; done > "$work/program.log" &
for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
pid="$(cat "$work/pid")"

for _ in $(seq 600); do grep -q "Started RCP server on port 49255" "$work/program.log" && break; sleep 0.1; done
grep -q "Started RCP server on port 49255" "$work/program.log" \
  || { echo "The remote-control server did not start on 49255" >&2; tail -5 "$work/program.log" >&2; exit 1; }
: > "$work/help.txt"
stored=""
for _ in $(seq 1500); do
  t="$(curl -s -o /dev/null --max-time 20 --interface 127.0.0.2 -w '%{time_total} %{http_code}' http://127.0.0.1:49255/help || true)"
  echo "$(date +%s.%N) $t" >> "$work/help.txt"
  if [ -z "$stored" ] && grep -q "entry: Temperature " "$work/program.log"; then stored="$(date +%s)"; fi
  if [ -n "$stored" ] && [ $(( $(date +%s) - stored )) -ge 20 ]; then break; fi
  sleep 0.2
done

want="$(grep -m1 "DM: Want" "$work/program.log" | cut -d' ' -f1 || true)"
saved="$(grep -m1 "Saving data set." "$work/program.log" | cut -d' ' -f1 || true)"
echo "gap: $gap minutes"
if [ -n "$want" ] && [ -n "$saved" ]; then
  echo "gap filling: $(echo "($saved - $want) * 1000" | bc -l | xargs printf '%.1f') ms (\"DM: Want\" to \"Saving data set.\")"
else
  echo "gap filling: lines not found (want='$want' saved='$saved')"
fi
sort -n -k2 "$work/help.txt" | awk '{ n++; if ($3 == 200) ok++; s[n] = $2 }
  END { printf "/help from 127.0.0.2: %d asked, %d answered 200, median %.3f s, slowest %.3f s\n",
        n, ok, s[int((n + 1) / 2)], s[n] }'
