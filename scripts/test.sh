#!/usr/bin/env bash
# Sets up, builds everything and runs every test. Anything with windows runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)"

xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure --timeout 900
