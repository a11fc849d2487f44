#!/usr/bin/env bash
# The whole ten-year CSV export, raw at every minute, raw every 10 minutes and
# hourly, beside sqlite3 -csv over the same rows, and beside another build
# (the main before a change) when one is given.
#
#   bash bench/data_export.sh [BUILD_DIR] [WORK_DIR] [ROUNDS] [BASE_BUILD_DIR]
#
# 1. bench_data_export --generate writes ten years of minutes (5.26 million)
#    as month data files (kept in WORK_DIR for later runs).
# 2. Each kind of export once: its rows go into a sqlite3 table of text
#    columns; with a base build, its file must be the base build's, byte for
#    byte (else the script stops).
# 3. ROUNDS times (default 2), for each kind one after the other: the base
#    build's export, this build's, and `sqlite3 -csv` printing the same rows,
#    all on the cores CORES (default 2,3; taskset).
# Figures: the export's CPU seconds (user and system time of the process while
# the export ran, by the export's own clock), the best of the rounds; its
# ratio to the same build's export at every minute; sqlite3's CPU seconds
# (GNU time, user and system) and the ratio to it; peak memory in MB (10^6
# bytes, the highest resident set).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
work="$(realpath -m "${2:-/tmp/skyloom-export-bench}")"
rounds="${3:-2}"
base="${4:+$(realpath "$4")}"
cores="${CORES:-2,3}"
bin="$build/bench/bench_data_export"
mkdir -p "$work"
# London's time zone unless TZ is set; SKYLOOM_BENCH_NO_TZ=1: no TZ, as in a
# desktop session (the system's zone).
if [ -n "${SKYLOOM_BENCH_NO_TZ:-}" ]; then unset TZ; else export TZ="${TZ:-Europe/London}"; fi
export QT_QPA_PLATFORM=offscreen
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)"; exit 2; }
pin=(taskset -c "$cores")
kinds=(1 10 hourly)

if [ ! -f "$work/generated" ]; then
  "$bin" --generate "$work/home"
  touch "$work/generated"
fi

for kind in "${kinds[@]}"; do
  "$bin" --export "$work/home" "$work/new-$kind.csv" "$kind" > /dev/null 2>&1
  if [ -n "$base" ]; then
    "$base/bench/bench_data_export" --export "$work/home" "$work/base-$kind.csv" "$kind" > /dev/null 2>&1
    if cmp -s "$work/new-$kind.csv" "$work/base-$kind.csv"; then
      echo "$kind: the same $(stat -c %s "$work/new-$kind.csv") bytes as the base build"
    else
      echo "$kind: the file differs from the base build's"; cmp "$work/new-$kind.csv" "$work/base-$kind.csv" || true
      exit 1
    fi
    rm -f "$work/base-$kind.csv"
  fi
  grep '^20' "$work/new-$kind.csv" > "$work/rows.csv"
  rm -f "$work/new-$kind.csv"
  columns=$(head -n1 "$work/rows.csv" | python3 -c 'import csv,sys; print(len(next(csv.reader(sys.stdin))))')
  text_cols=$(python3 -c "print(', '.join('c%d' % i for i in range($columns)))")
  rm -f "$work/text-$kind.db"
  sqlite3 "$work/text-$kind.db" "create table t ($text_cols);" ".mode csv" ".import $work/rows.csv t"
  rm -f "$work/rows.csv"
done

# "<cpu seconds> <peak MB>" of one export.
ours() {
  sync
  "${pin[@]}" "$1/bench/bench_data_export" --export "$work/home" "$work/out.csv" "$2" > "$work/ours.txt" 2> /dev/null
  rm -f "$work/out.csv"
  awk '$1 == "cpu_seconds" {c = $2} $1 == "peak_rss_mb" {m = $2} END {print c, m}' "$work/ours.txt"
}
# "<cpu seconds> <peak MB>" of one sqlite3 -csv print of a table.
dump() {
  sync
  "${pin[@]}" /usr/bin/time -f '%U %S %M' -o "$work/time.txt" sqlite3 -csv "$1" "select * from t" > "$work/sqlite.csv"
  rm -f "$work/sqlite.csv"
  awk '{print $1 + $2, $3 * 1024 / 1e6}' "$work/time.txt"
}

: > "$work/figures.txt"
for round in $(seq "$rounds"); do
  for kind in "${kinds[@]}"; do
    if [ -n "$base" ]; then echo "base $kind $(ours "$base" "$kind")" >> "$work/figures.txt"; fi
    echo "new $kind $(ours "$build" "$kind")" >> "$work/figures.txt"
    echo "sqlite $kind $(dump "$work/text-$kind.db")" >> "$work/figures.txt"
  done
done
echo "load average before the summary: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores; $rounds rounds, best of them"
python3 - "$work/figures.txt" << 'PY'
import sys
best = {}
for line in open(sys.argv[1]):
    who, kind, cpu, mb = line.split()
    cpu, mb = float(cpu), float(mb)
    old = best.get((who, kind))
    best[(who, kind)] = (min(cpu, old[0]), max(mb, old[1])) if old else (cpu, mb)
print(f"{'kind':>8} {'build':>6} {'CPU s':>7} {'x step 1':>9} {'x sqlite3':>10} {'peak MB':>8}")
for kind in ("1", "10", "hourly"):
    sq = best[("sqlite", kind)]
    for who in ("base", "new"):
        if (who, kind) not in best:
            continue
        cpu, mb = best[(who, kind)]
        print(f"{kind:>8} {who:>6} {cpu:7.2f} {cpu / best[(who, '1')][0]:9.2f} {cpu / sq[0]:10.2f} {mb:8.0f}")
    print(f"{kind:>8} {'sqlite':>6} {sq[0]:7.2f} {'':>9} {'':>10} {sq[1]:8.0f}")
PY
rm -f "$work/time.txt" "$work/ours.txt"
