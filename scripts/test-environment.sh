# Sourced by the scripts that run the unit-test program themselves: the environment ctest gives
# it (tests/CMakeLists.txt), with a home of its own below the given build folder, emptied first.
#
#   use_test_environment BUILD_DIR

use_test_environment() {
    local home="$1/test-home"
    rm -rf "$home"
    mkdir -p "$home"
    export HOME="$(cd "$home" && pwd)"
    export TESSARY_TEST_HOME_SET=1
    export HALVERN_UPDATE_FEED_ORIGIN="http://127.0.0.1:9"
    export HALVERN_TELEMETRY_ORIGIN="http://127.0.0.1:9"
}
