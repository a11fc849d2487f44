#!/usr/bin/env bash
# Saves a picture of every window and web picture the program has, at 100% and
# 200% scale, into OUTDIR (default: build/screenshots). Each room's tests named
# Screenshots.* build their window offscreen from generated data and save it.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
mkdir -p "$out"
if [ ! -d build ]; then
  bash scripts/bootstrap.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --parallel "$(nproc)"
for scale in 1 2; do
  for exe in build/tests/test_*; do
    [ -x "$exe" ] || continue
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" SKYLOOM_SCREENSHOT_DIR="$out" \
      "$exe" --gtest_filter='Screenshots*' --gtest_brief=1 > /dev/null
  done
done
ls "$out"
