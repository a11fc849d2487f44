#!/usr/bin/env bash
# The whole ten-year CSV export beside sqlite3 -csv over the same rows.
#
#   bash bench/data_export.sh [BUILD_DIR] [WORK_DIR] [ROUNDS]
#
# 1. bench_data_export --generate writes ten years of minutes (5.26 million)
#    as month data files (kept in WORK_DIR for later runs).
# 2. The same rows go into two sqlite3 tables: one with every column as text,
#    one with the numbers as REAL (the way a database would keep them).
# 3. ROUNDS times (default 2), one after the other in the same run:
#    bench_data_export --export exports them all on the export's worker
#    thread (rows per second, the worst lateness of a 50 ms timer on the main
#    thread, peak memory), then `sqlite3 -csv` writes each table out again.
# Every figure of memory is in MB (10^6 bytes); the peak memory of each
# program is its highest resident set (GNU time's %M for sqlite3).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
work="$(realpath -m "${2:-/tmp/skyloom-export-bench}")"
rounds="${3:-2}"
bin="$build/bench/bench_data_export"
mkdir -p "$work"
export TZ="${TZ:-Europe/London}" QT_QPA_PLATFORM=offscreen
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)"; exit 2; }

if [ ! -f "$work/generated" ]; then
  "$bin" --generate "$work/home"
  touch "$work/generated"
fi

# The tables, from one export's rows (no preamble, no header).
"$bin" --export "$work/home" "$work/skyloom.csv" > /dev/null
grep '^20' "$work/skyloom.csv" > "$work/rows.csv"
columns=$(head -n1 "$work/rows.csv" | python3 -c 'import csv,sys; print(len(next(csv.reader(sys.stdin))))')
text_cols=$(python3 -c "print(', '.join('c%d' % i for i in range($columns)))")
# Date and conditions stay text; the values are numbers.
real_cols=$(python3 -c "print(', '.join('c%d %s' % (i, 'TEXT' if i < 2 else 'REAL') for i in range($columns)))")
rm -f "$work/text.db" "$work/real.db"
sqlite3 "$work/text.db" "create table t ($text_cols);" ".mode csv" ".import $work/rows.csv t"
sqlite3 "$work/real.db" "create table t ($real_cols);" ".mode csv" ".import $work/rows.csv t"
rm -f "$work/rows.csv" "$work/skyloom.csv"
rows=$(sqlite3 "$work/text.db" "select count(*) from t")
echo "rows: $rows; real-table column types: $(sqlite3 "$work/real.db" "select typeof(c2), typeof(c5) from t limit 1")"

# Prints "<seconds> <peak KiB>" of one sqlite3 -csv dump of a table.
dump() {
  sync
  /usr/bin/time -f '%e %M' -o "$work/time.txt" sqlite3 -csv "$1" "select * from t" > "$work/sqlite.csv"
  cat "$work/time.txt"
}

for round in $(seq "$rounds"); do
  echo "== round $round"
  sync
  "$bin" --export "$work/home" "$work/skyloom.csv" > "$work/skyloom.txt"
  rm -f "$work/skyloom.csv"
  read -r text_s text_kib < <(dump "$work/text.db")
  read -r real_s real_kib < <(dump "$work/real.db")
  rm -f "$work/sqlite.csv"
  python3 - "$rows" "$text_s" "$text_kib" "$real_s" "$real_kib" "$work/skyloom.txt" << 'PY'
import sys
rows = int(sys.argv[1])
text_s, text_kib, real_s, real_kib = float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
ours = dict(line.split() for line in open(sys.argv[6]) if len(line.split()) == 2)
rate = float(ours["rows_per_second"])
text_rate, real_rate = rows / text_s, rows / real_s
mb = lambda kib: kib * 1024 / 1e6
print(f"skyloom   rows {ours['rows']} in {float(ours['seconds']):.2f} s: {rate:.0f} rows/s, "
      f"peak memory {float(ours['peak_rss_mb']):.0f} MB ({float(ours['rss_before_export_mb']):.0f} MB before "
      f"the export; month cache budget {float(ours['cache_budget_mb']):.0f} MB)")
print(f"sqlite3 text columns: {text_rate:.0f} rows/s ({text_s:.2f} s), peak memory {mb(text_kib):.0f} MB")
print(f"sqlite3 REAL columns: {real_rate:.0f} rows/s ({real_s:.2f} s), peak memory {mb(real_kib):.0f} MB")
print(f"skyloom / sqlite3: {rate / text_rate:.2f} x text, {rate / real_rate:.2f} x REAL")
print(f"main-thread 50 ms timer: worst {ours['timer_worst_late_ms']} ms late")
PY
done
rm -f "$work/text.db" "$work/real.db" "$work/time.txt" "$work/skyloom.txt"
