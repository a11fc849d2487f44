#!/usr/bin/env bash
# The whole ten-year CSV export beside sqlite3 -csv over the same rows.
#
#   bash bench/data_export.sh [BUILD_DIR] [WORK_DIR]
#
# 1. bench_data_export --generate writes ten years of minutes (5.26 million)
#    as month data files (kept in WORK_DIR for later runs).
# 2. bench_data_export --export exports them all on the export's worker
#    thread and prints rows per second, the worst lateness of a 50 ms timer on
#    the main thread and the peak memory (beside the store's cache budget).
# 3. The same rows go into an sqlite3 table, and `sqlite3 -csv` writes them
#    out again; its rows per second are printed for comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
work="$(realpath -m "${2:-/tmp/skyloom-export-bench}")"
bin="$build/bench/bench_data_export"
mkdir -p "$work"
export TZ="${TZ:-Europe/London}" QT_QPA_PLATFORM=offscreen

if [ ! -f "$work/generated" ]; then
  "$bin" --generate "$work/home"
  touch "$work/generated"
fi

echo "== Skyloom export (worker thread, QSaveFile)"
sync
"$bin" --export "$work/home" "$work/skyloom.csv" | tee "$work/skyloom.txt"

echo "== sqlite3 -csv over the same rows"
rm -f "$work/rows.db"
# The data rows only (no preamble, no header): every column as text.
grep '^20' "$work/skyloom.csv" > "$work/rows.csv"
columns=$(head -n1 "$work/rows.csv" | python3 -c 'import csv,sys; print(len(next(csv.reader(sys.stdin))))')
cols=$(python3 -c "print(', '.join('c%d' % i for i in range($columns)))")
sqlite3 "$work/rows.db" "create table t ($cols);" ".mode csv" ".import $work/rows.csv t"
rm -f "$work/rows.csv"
sync
start=$(date +%s.%N)
sqlite3 -csv "$work/rows.db" "select * from t" > "$work/sqlite.csv"
end=$(date +%s.%N)
rows=$(sqlite3 "$work/rows.db" "select count(*) from t")
bytes=$(stat -c %s "$work/sqlite.csv")
python3 - "$rows" "$bytes" "$start" "$end" "$work/skyloom.txt" <<'PY'
import sys
rows, size, start, end = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
ours = dict(line.split() for line in open(sys.argv[5]) if len(line.split()) == 2)
seconds = end - start
print(f"sqlite3 rows {rows} bytes {size} seconds {seconds:.2f} rows_per_second {rows / seconds:.0f}")
print(f"skyloom rows_per_second {float(ours['rows_per_second']):.0f} "
      f"({float(ours['rows_per_second']) / (rows / seconds):.2f} x sqlite3)")
print(f"skyloom peak memory {float(ours['peak_rss_mb']):.0f} MB ({float(ours['rss_before_export_mb']):.0f} MB before "
      f"the export), cache budget {float(ours['cache_budget_mb']):.0f} MB + 50 MB = "
      f"{float(ours['cache_budget_mb']) + 50:.0f} MB")
print(f"main-thread 50 ms timer: worst {ours['timer_worst_late_ms']} ms late")
PY
rm -f "$work/sqlite.csv" "$work/skyloom.csv" "$work/rows.db"
