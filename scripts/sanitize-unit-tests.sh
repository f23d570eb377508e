#!/usr/bin/env bash
# Builds the whole unit-test program (core, services, plug-in, kit, editor) with AddressSanitizer
# and UndefinedBehaviorSanitizer (gcc) in the given build folder and runs every test, windows
# under Xvfb, in the environment ctest gives it. The first report stops the run and fails it; the
# program then names the test that was running.
#
#   scripts/sanitize-unit-tests.sh BUILD_DIR [gtest arguments...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 BUILD_DIR [gtest arguments...]" >&2
    exit 2
fi

build_dir="$1"
shift
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$source_dir/scripts/test-environment.sh"
build_sanitized_unit_tests "$source_dir" "$build_dir" address,undefined
use_test_environment "$build_dir"

# Leaks are looked for at exit. A run that hangs is stopped with SIGABRT, which the sanitizer
# turns into a report with a stack, so that it too names its test. The program brings its own
# settings for UndefinedBehaviorSanitizer (tests/support/SanitizerReports.cpp).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:handle_abort=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"

xvfb-run -a -s "-screen 0 1920x1080x24" \
    timeout --signal=ABRT 3600 "$build_dir/tests/tessary_tests" "$@"
