#!/usr/bin/env bash
# Sets up, builds everything and runs every test: the unit and integration tests (windows under
# Xvfb), the whole unit-test program again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the processor's concurrency tests under ThreadSanitizer. Each build has a folder of its own
# beside BUILD_DIR.
#
# Each sanitizer build compiles while the tests before it run: those tests spend most of their
# time waiting for windows, timers, servers and child processes, not computing. The build uses
# half the processors, so that the tests always find one free, and its output is shown once it
# ends. (It keeps the normal priority: beside other busy work at that priority, a lowered one
# would leave it almost nothing once the tests end.)
set -euo pipefail
cd "$(dirname "$0")/.."

# Objects stay reusable from one clone or day to the next: the framework's compilation date
# is never read, and the sanitizer builds keep no absolute build folder in their objects.
export CCACHE_SLOPPINESS=time_macros

build_dir=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD"
started=$SECONDS
logs=$(mktemp -d)
background=

report() {
    echo "== $1 (at $((SECONDS - started)) s)"
}

stop_background() {
    if [[ -n "$background" ]]; then
        kill -- "-$background" 2> /dev/null || true
        wait "$background" 2> /dev/null || true
    fi
    rm -rf "$logs"
}
trap stop_background EXIT

# Starts a build in a process group of its own, with its output in a log.
start_build() {
    local name="$1"
    shift
    report "building $name in the background"
    set -m
    TESSARY_BUILD_JOBS=$(( ($(nproc) + 1) / 2 )) "$@" > "$logs/$name.log" 2>&1 &
    background=$!
    set +m
}

finish_build() {
    local name="$1" status=0
    wait "$background" || status=$?
    background=
    cat "$logs/$name.log"
    if [[ $status -ne 0 ]]; then
        report "building $name failed"
        exit "$status"
    fi
    report "built $name"
}

bash scripts/setup.sh
report "set up"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)"
report "built $build_dir"

start_build "$build_dir-sanitize" bash scripts/sanitize-unit-tests.sh --build-only "$build_dir-sanitize"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure --timeout 900
report "ran the tests of $build_dir"
finish_build "$build_dir-sanitize"

start_build "$build_dir-tsan" bash scripts/tsan-processor.sh --build-only "$build_dir-tsan"
bash scripts/sanitize-unit-tests.sh --run-only "$build_dir-sanitize" --gtest_brief=1
report "ran the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
finish_build "$build_dir-tsan"

bash scripts/tsan-processor.sh --run-only "$build_dir-tsan" --gtest_brief=1
report "ran the concurrency tests under ThreadSanitizer"
