#!/usr/bin/env bash
# Builds the core library and the core unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (gcc) in the given build folder, then runs the tests.
# Only the framework modules the core needs are compiled, not the plug-in or its GUI.
#
#   scripts/sanitize-core-tests.sh BUILD_DIR [gtest arguments...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 BUILD_DIR [gtest arguments...]" >&2
    exit 2
fi

build_dir="$1"
shift
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$source_dir"

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSARY_CORE_ONLY=ON \
    -DTESSARY_SANITIZER=address,undefined \
    -DTESSARY_FUZZ=OFF
cmake --build "$build_dir" --target tessary_core_tests -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build_dir/fuzz/tessary_core_tests" "$@"
