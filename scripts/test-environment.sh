# Sourced by the scripts that build and run the unit-test program themselves.
#
#   build_sanitized_unit_tests SOURCE_DIR BUILD_DIR SANITIZERS [TARGET]   (default tessary_tests)
#   use_test_environment BUILD_DIR

# -Og and line tables only: the sanitizer builds start from nothing in CI, and -Og compiles in
# a little over half the time of -O1 (which takes about half that of -O2 with full debug
# information), while reports still give every frame's file and line. The build folder is named
# "." in the debug information, so that ccache may serve the objects to a build of the same
# sources in another folder.
build_sanitized_unit_tests() {
    export CCACHE_BASEDIR="$1"
    mkdir -p "$2"
    local flags="-Og -g1 -DNDEBUG -fdebug-prefix-map=$(cd "$2" && pwd)=."
    cmake -S "$1" -B "$2" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DTESSARY_SANITIZER="$3" \
        -DTESSARY_BUILD_BENCHMARKS=OFF
    cmake --build "$2" --target "${4:-tessary_tests}" -j "$(nproc)"
}

# The environment ctest gives the program (tests/CMakeLists.txt), with a home of its own below the
# given build folder, emptied first.

use_test_environment() {
    local home="$1/test-home"
    rm -rf "$home"
    mkdir -p "$home"
    export HOME="$(cd "$home" && pwd)"
    export TESSARY_TEST_HOME_SET=1
    export HALVERN_UPDATE_FEED_ORIGIN="http://127.0.0.1:9"
    export HALVERN_TELEMETRY_ORIGIN="http://127.0.0.1:9"
}
