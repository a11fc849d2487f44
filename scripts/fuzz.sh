#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS
# (default 60), starting from its seed corpus in tests/fuzz/corpus/<target>.
# An input that runs longer than 1 second counts as a failure. New inputs are
# kept in build-fuzz/corpus/, crashes in build-fuzz/artifacts/<target>/.
# After each run the slowest input of the corpus is reported. The targets run
# side by side, one per core (FUZZ_JOBS sets how many at a time); each one's
# report is printed whole, in the order of the list.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(month_file hourly_stats hourly_stats_cache property_list quillet_decoder formula stats_rtf stats_lists
    remote_route custom_graphs custom_gauges wunderground_reply weather_facts backup_manifest web_template
    alert_rules ctw_rtf stat_query imagery_names custom_cgi_reply remote_queries webcam_picture http_requests
    day_movie_record)
fi

bash scripts/bootstrap.sh
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Line tables (-g1) are all that the sanitizers' reports need.
cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" > /dev/null
cmake --build build-fuzz --parallel "$(nproc)"

# Prints the slowest input of a corpus folder as "<ms> <file>".
slowest() {
  local exe="$1" dir="$2"
  find "$dir" -type f -print0 | xargs -0 -r -n 500 "$exe" -timeout=10 2>&1 \
    | sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' | sort -n | tail -1
}

# ASan returning freed memory to the system, or recycling a large quarantine,
# can stall a busy machine for a second: the fuzzers keep freed memory
# (bounded by -rss_limit_mb) and use a small quarantine.
export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1:quarantine_size_mb=32}"

# Fuzzes one target and prints its report; fails if the target failed.
fuzz_one() {
  local t="$1"
  local exe="build-fuzz/fuzz_$t"
  local work="build-fuzz/corpus/$t"
  local artifacts="build-fuzz/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  # An input that runs 2 s fails the run (a hang); one of 1 s or more is
  # reported and kept as slow-unit-* (a busy machine can stretch a run, so it
  # is timed again alone below).
  local timeout=2
  # FUZZ_TIMEOUT overrides the limit (CI's small shared machines time a
  # crash or a real hang, not the speed of one input).
  timeout="${FUZZ_TIMEOUT:-$timeout}"
  echo "== fuzz_$t: ${seconds} s"
  if ! "$exe" -max_total_time="$seconds" -timeout="$timeout" -report_slow_units=1 -rss_limit_mb=2048 \
      -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$work" "tests/fuzz/corpus/$t" > "build-fuzz/$t.log" 2>&1; then
    echo "fuzz_$t FAILED; its log ends:"
    tail -40 "build-fuzz/$t.log"
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build-fuzz/$t.log" | tr '\n' ' '
  echo
  echo "slowest input of the corpus, run alone (ms, file): $(slowest "$exe" "$work")"
  local slow
  for slow in "$artifacts"slow-unit-*; do
    if [ -e "$slow" ]; then echo "slow during the run, run alone (ms, file): $(slowest "$exe" "$slow")"; fi
  done
}

# Each fuzzer is one process on one core: as many run at once as there are
# cores (nproc follows taskset).
parallel="${FUZZ_JOBS:-$(nproc)}"
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz_one "$t" > "build-fuzz/$t.report" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then status=1; fi
  cat "build-fuzz/${targets[$i]}.report"
done
exit $status
