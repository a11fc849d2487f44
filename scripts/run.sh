#!/usr/bin/env bash
# Installs what is missing, builds the program and its station driver plug-in,
# and starts Skyloom. Extra arguments (--verbose, --safe-mode) are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target skyloom_app
if cmake --build build --target help | grep -q '^Quillet'; then
  cmake --build build --parallel "$(nproc)" --target Quillet
fi
exec ./build/skyloom "$@"
