#!/usr/bin/env bash
# Sets up, builds everything and runs every test: the unit and integration tests (windows under
# Xvfb), the whole unit-test program again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the processor's concurrency tests under ThreadSanitizer. Each build has a folder of its own
# beside BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)"

xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure --timeout 900

bash scripts/sanitize-unit-tests.sh "$build_dir-sanitize" --gtest_brief=1
bash scripts/tsan-processor.sh "$build_dir-tsan" --gtest_brief=1
