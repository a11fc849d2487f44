#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test offscreen.
# The build keeps line tables only (-g1: backtraces with files and lines), which
# compiles a quarter to a third faster than full debug information; the build
# for a debugger is the build-nopch folder of CONTRIBUTING.md. lld links each
# program in a fraction of the time of the default linker.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DSKYLOOM_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
cmake --build build --parallel "$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
