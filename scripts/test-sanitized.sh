#!/usr/bin/env bash
# Builds everything in build-asan/ with AddressSanitizer, UndefinedBehavior-
# Sanitizer (every finding stops the test) and LeakSanitizer, and runs the
# whole suite offscreen. Slow, and not part of CI: run it before landing a
# change to a parser or a thread. Leaks inside third-party libraries are
# suppressed by scripts/lsan-suppressions.txt (each entry says why); a leak
# in our own code fails the test that made it.
#   scripts/test-sanitized.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
bash scripts/bootstrap.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Each test has five times its usual time: the sanitizers slow a program
# by two to five times.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYLOOM_BUILD_BENCHMARKS=OFF \
  -DSKYLOOM_TEST_TIMEOUT=600 "${launcher[@]}" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"
cmake --build build-asan --parallel "$jobs"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@"
