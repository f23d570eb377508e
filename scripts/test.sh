#!/usr/bin/env bash
# Sets up, builds everything and runs every test: the unit and integration tests (windows under
# Xvfb), the whole unit-test program again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the processor's concurrency tests under ThreadSanitizer. Each build has a folder of its own
# beside BUILD_DIR. Each step says when it ended.
set -euo pipefail
cd "$(dirname "$0")/.."

# Objects stay reusable from one clone or day to the next: the framework's compilation date
# is never read, and the sanitizer builds keep no absolute build folder in their objects.
export CCACHE_SLOPPINESS=time_macros

build_dir=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD"
started=$SECONDS

report() {
    echo "== $1 (at $((SECONDS - started)) s)"
}

bash scripts/setup.sh
report "set up"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)"
report "built $build_dir"

xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure --timeout 900
report "ran the tests of $build_dir"

bash scripts/sanitize-unit-tests.sh "$build_dir-sanitize" --gtest_brief=1
report "built and ran the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"

bash scripts/tsan-processor.sh "$build_dir-tsan" --gtest_brief=1
report "built and ran the concurrency tests under ThreadSanitizer"
