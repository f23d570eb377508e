#!/usr/bin/env bash
# Builds the processor's concurrency tests with ThreadSanitizer in the given build folder and runs
# them: project replacements on one thread while another runs blocks, the snapshots the audio
# thread reads, and a library save's file written on its worker while the text is still made.
# Only those tests are built (tessary_concurrency_tests), not the whole unit-test program. Any
# report fails the run.
#
#   scripts/tsan-processor.sh BUILD_DIR [gtest arguments...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 BUILD_DIR [gtest arguments...]" >&2
    exit 2
fi

build_dir="$1"
shift
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$source_dir/scripts/test-environment.sh"
build_sanitized_unit_tests "$source_dir" "$build_dir" thread tessary_concurrency_tests
use_test_environment "$build_dir"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

# ThreadSanitizer needs the address layout it knows; newer kernels randomise more than it expects.
run=("$build_dir/tests/tessary_concurrency_tests")

if command -v setarch > /dev/null; then
    run=(setarch "$(uname -m)" -R "${run[@]}")
fi

"${run[@]}" \
    --gtest_filter='ProcessorConcurrency.*:PublishedSnapshot.*:ProcessorUndo.restoringHostStateOffTheMessageThread*:DetachableTimer.*:StagedFileStream.*' \
    "$@"
