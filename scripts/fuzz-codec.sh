#!/usr/bin/env bash
# Builds the codec fuzzer (clang-14, libFuzzer with AddressSanitizer) and runs it for the given
# number of seconds. It starts from the seed inputs in fuzz/corpus and keeps what it learns in a
# working corpus inside the build folder; an input that breaks a promise is written to
# fuzz/regressions, where the core tests replay it (keep it there as a regression case).
#
#   scripts/fuzz-codec.sh SECONDS [BUILD_DIR] [libFuzzer arguments...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 SECONDS [BUILD_DIR] [libFuzzer arguments...]" >&2
    exit 2
fi

seconds="$1"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${2:-$source_dir/build-fuzz}"
shift $(( $# >= 2 ? 2 : 1 ))
export CCACHE_BASEDIR="$source_dir"

CC=clang-14 CXX=clang++-14 cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSARY_CORE_ONLY=ON
cmake --build "$build_dir" --target tessary_codec_fuzzer -j "$(nproc)"

working_corpus="$build_dir/codec-corpus"
mkdir -p "$working_corpus" "$source_dir/fuzz/regressions"

"$build_dir/fuzz/tessary_codec_fuzzer" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=20 \
    -rss_limit_mb=4096 \
    -dict="$source_dir/fuzz/project.dict" \
    -artifact_prefix="$source_dir/fuzz/regressions/" \
    -print_final_stats=1 \
    "$@" \
    "$working_corpus" "$source_dir/fuzz/corpus"
