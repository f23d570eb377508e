# Shared by the jalv tests (sourced, not run): a private JACK dummy server, jalv on a held-open
# pipe, waiting for ports, and clean-up on every exit path. The sourcing script sets `work`,
# `startup_timeout` and `extra_logs` (files shown on failure besides the logs) before calling.

# A server of our own, so parallel runs and a developer's JACK are left alone.
export JACK_DEFAULT_SERVER="tessary-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

session_pids=()

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log ${extra_logs:-}; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 60 "$log" >&2; }
    done
    exit 1
}

require_tools() {
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (Debian: jackd2, jalv)" >&2; exit 1; }
    done
}

. "$(dirname "${BASH_SOURCE[0]}")/stop-process.sh"

# Stops what was started, newest first, closes the held-open pipes and removes the work folder.
end_session() {
    exec 3>&- 4>&- 2> /dev/null
    local i
    for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
        stop_process "${session_pids[i]}"
    done
    rm -rf "$work"
}

begin_session() {
    trap end_session EXIT
    trap 'exit 1' INT TERM HUP
}

# wait_for_display FILE: Xvfb writes its display number and a newline to the file given to
# -displayfd; a file that holds less than that whole line is read again. Sets DISPLAY.
wait_for_display() {
    local file=$1 text complete=$'^([0-9]+)\n'
    local deadline=$((SECONDS + startup_timeout))
    while true; do
        # The dot keeps the newline that command substitution would strip.
        text=$(cat "$file" 2> /dev/null; echo .)
        [[ ${text%.} =~ $complete ]] && break
        [ $SECONDS -lt $deadline ] || fail "Xvfb did not start within ${startup_timeout}s"
        sleep 0.1
    done
    export DISPLAY=":${BASH_REMATCH[1]}"
}

# start_jack RATE PERIOD
start_jack() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p "$2" > "$work/jackd.log" 2>&1 &
    local pid=$!
    session_pids+=("$pid")

    local deadline=$((SECONDS + startup_timeout))
    until timeout 30 jack_lsp > /dev/null 2>&1; do
        kill -0 "$pid" 2> /dev/null || fail "jackd exited"
        [ $SECONDS -lt $deadline ] || fail "jackd did not start within ${startup_timeout}s"
        sleep 0.2
    done
}

# start_jalv BUNDLE URI CLIENT: jalv reads commands from its standard input and quits at its
# end, so it is held open on a pipe (descriptor 3). Sets jalv_pid.
start_jalv() {
    mkfifo "$work/jalv.in"
    LV2_PATH="$(dirname "$(readlink -f "$1")"):/usr/lib/lv2" \
        jalv -x -n "$3" "$2" < "$work/jalv.in" > "$work/jalv.log" 2>&1 &
    jalv_pid=$!
    session_pids+=("$jalv_pid")
    exec 3> "$work/jalv.in"
}

# wait_for_ports PREFIX PID WHAT
wait_for_ports() {
    local prefix=$1 pid=$2 what=$3
    local deadline=$((SECONDS + startup_timeout))
    until timeout 30 jack_lsp "$prefix" 2> /dev/null | grep -q .; do
        kill -0 "$pid" 2> /dev/null || fail "$what exited"
        [ $SECONDS -lt $deadline ] || fail "$what showed no ports within ${startup_timeout}s"
        sleep 0.2
    done
}

# wait_for_plugin_window PID [CASE]: sets plugin_window to the plug-in's own window once it shows
# (unnamed, at the editor's design size, inside jalv's); fails when jalv.gtk3 exits first or no
# such window shows within startup_timeout. CASE starts the failure's message.
wait_for_plugin_window() {
    local pid=$1 what=${2:+$2: }
    local deadline=$((SECONDS + startup_timeout))
    plugin_window=""
    until [ -n "$plugin_window" ]; do
        kill -0 "$pid" 2> /dev/null || fail "${what}jalv.gtk3 exited"
        [ $SECONDS -lt $deadline ] || fail "${what}no plug-in window within ${startup_timeout}s"
        sleep 0.5
        plugin_window=$(xwininfo -root -tree 2> /dev/null | awk '/\(has no name\): \(\)  1360x820/ { w = $1 } END { print w }')
    done
}
