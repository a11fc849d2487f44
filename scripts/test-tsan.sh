#!/usr/bin/env bash
# Builds everything in build-tsan/ with ThreadSanitizer and runs, offscreen,
# the test programs of the rooms that run threads of their own (or the
# programs named). Slow, and not part of CI: run it before landing a change to
# threads. The tests run on Qt's Core, Network, DBus, Concurrent, Gui and
# Widgets and its offscreen platform plug-in built with the sanitizer too
# (scripts/build-qt-tsan.sh, once, into a cache folder), so that Qt's own
# locks and hand-overs are seen and Qt's frames named; the rest of Qt and the
# other libraries are not, and scripts/tsan-suppressions.txt names their
# hand-overs (each entry says why; scripts/check-tsan-suppressions.py refuses
# an entry wider than its race). A race reported in our own code fails the
# test that made it.
#
# A small shim, scripts/tsan-shim.c, built here and preloaded, passes
# QProcess's clone(CLONE_VM | CLONE_VFORK) calls straight to the C library
# (the sanitizer would otherwise stop watching the starting thread), and keeps
# libspeechd from cancelling its reader thread, which the sanitizer does not
# survive (spd_close does nothing under this script: a speech connection is
# never closed, and the tests' speech engines run without their close);
# scripts/tsan-shim-check.cpp checks first that races around Qt's hand-overs
# are still reported.
#   scripts/test-tsan.sh [test_<room>...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-3}"
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(test_platform test_store test_station test_quillet test_mail test_upkeep test_plugins test_history
    test_stats test_publishing test_textwindows test_gauges test_customgraphs test_remote test_alerts test_imagery
    test_datatools test_webcam test_app)
fi

python3 scripts/check-tsan-suppressions.py scripts/tsan-suppressions.txt
bash scripts/bootstrap.sh
qt_libs="$(bash scripts/build-qt-tsan.sh)"
flags="-fsanitize=thread -fno-omit-frame-pointer"
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Each test has ten times its usual time: the sanitizer slows a program by
# five to fifteen times.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYLOOM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DSKYLOOM_TEST_TIMEOUT=1200 "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags -fuse-ld=lld" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags -fuse-ld=lld" -DCMAKE_MODULE_LINKER_FLAGS="$flags -fuse-ld=lld"
cmake --build build-tsan --parallel "$jobs"
cc -shared -fPIC -O2 -Wall -Wextra -o build-tsan/libtsan-shim.so scripts/tsan-shim.c -ldl
"$(qtpaths6 --query QT_HOST_LIBEXECS)/moc" scripts/tsan-shim-check.cpp -o build-tsan/tsan-shim-check.moc
c++ -std=c++20 -O1 -g $flags -fPIC $(pkg-config --cflags Qt6Concurrent) -Ibuild-tsan -o build-tsan/tsan-shim-check \
  scripts/tsan-shim-check.cpp $(pkg-config --libs Qt6Concurrent)

# A test that forks a child which starts threads (QProcess's children exec at
# once) is not a fault of ours: die_after_fork=0.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan-suppressions.txt:second_deadlock_stack=1:die_after_fork=0"
export LD_PRELOAD="$PWD/build-tsan/libtsan-shim.so"
export LD_LIBRARY_PATH="$qt_libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export QT_QPA_PLATFORM_PLUGIN_PATH="$qt_libs/qt6/plugins/platforms"
cd build-tsan
# Neither the shim nor an entry of the suppressions may hide a race: each of
# these races is reported (in one of three runs: the sanitizer may miss a race
# that a timing hides). A case counts only a report of its own race: one on
# the check's `shared`, or for the deleted sender, the one of the emission's
# read in maybeSignalConnected (under emitPing), which an entry naming that
# function on any frame would hide.
reported() {
  local out pattern="Location is global 'shared'"
  local report='WARNING: ThreadSanitizer:[^\n]*\n(?:(?!SUMMARY:)[\s\S])*'
  [ "$1" = sender-deleted-race ] && pattern="${report}maybeSignalConnected(?:(?!SUMMARY:)[\s\S])*emitPing"
  for _ in 1 2 3; do
    out=$(./tsan-shim-check "$1" 2>&1 || true)
    grep -qzP "$pattern" <<< "$out" && return 0
  done
  return 1
}
for case in read-write-lock-race recursive-mutex-race process-race posted-event-race invoked-call-race invoked-by-name-race \
  blocking-call-race queued-signal-race connection-race connection-beside-race thread-end-race concurrent-run-race \
  future-finished-polled-race future-cancelled-polled-race sender-deleted-race; do
  if ! reported "$case"; then
    echo "tsan-shim-check: $case was not reported: the shim or a suppression hides races" >&2
    exit 1
  fi
done
echo "tsan-shim: spd_close does nothing here: speech-dispatcher connections stay open, and the speech" \
  "engines' hand-over runs without their close" >&2
# The tests of the chosen programs, by their numbers in ctest's list.
numbers=$(QT_QPA_PLATFORM=offscreen ctest --show-only=json-v1 | python3 -c '
import json, os, sys
wanted = set(sys.argv[1:])
tests = json.load(sys.stdin)["tests"]
print(",".join(str(i) for i, t in enumerate(tests, 1)
               if t.get("command") and os.path.basename(t["command"][0]) in wanted))' "${programs[@]}")
if [ -z "$numbers" ]; then
  echo "no test found in: ${programs[*]}" >&2
  exit 1
fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" -I "0,0,0,$numbers"
