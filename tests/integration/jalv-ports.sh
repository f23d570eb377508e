#!/usr/bin/env bash
# Loads the LV2 bundle in jalv on a private JACK dummy server and checks the ports it shows:
# one MIDI input, one MIDI output, no audio. Runs headless (no display needed) and cleans up
# its server, its host and its files on every exit path.
#
# usage: jalv-ports.sh PATH/TO/Tessary.lv2

set -u

bundle=${1:?usage: jalv-ports.sh PATH/TO/Tessary.lv2}
uri=urn:halvern:tessary
startup_timeout=20

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 40 "$log" >&2; }
    done
    exit 1
}

for tool in jackd jalv jack_lsp timeout; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (Debian: jackd2, jalv)" >&2; exit 1; }
done

[ -f "$bundle/manifest.ttl" ] || { echo "FAIL: no LV2 bundle at $bundle" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv.XXXXXX")
# A server of our own, so parallel runs and a developer's JACK are left alone.
server="tessary-test-$$-$RANDOM"
client="tessary-$$"
export JACK_DEFAULT_SERVER=$server
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
jackd_pid=
jalv_pid=

stop_process() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2> /dev/null || { wait "$pid" 2> /dev/null; return 0; }
    kill -TERM "$pid" 2> /dev/null
    for _ in $(seq 50); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    return 0
}

cleanup() {
    exec 3>&- 2> /dev/null
    stop_process "$jalv_pid"
    stop_process "$jackd_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!

deadline=$((SECONDS + startup_timeout))
until timeout 5 jack_lsp > /dev/null 2>&1; do
    kill -0 "$jackd_pid" 2> /dev/null || fail "jackd exited"
    [ $SECONDS -lt $deadline ] || fail "jackd did not start within ${startup_timeout}s"
    sleep 0.2
done

# jalv reads commands from its standard input and quits at its end: hold it open on a pipe.
mkfifo "$work/stdin"
LV2_PATH="$(dirname "$(readlink -f "$bundle")"):/usr/lib/lv2" \
    jalv -x -n "$client" "$uri" < "$work/stdin" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/stdin"

deadline=$((SECONDS + startup_timeout))
until timeout 5 jack_lsp "$client:" 2> /dev/null | grep -q .; do
    kill -0 "$jalv_pid" 2> /dev/null || fail "jalv exited"
    [ $SECONDS -lt $deadline ] || fail "jalv showed no ports within ${startup_timeout}s"
    sleep 0.2
done
# Ports are registered one by one; give the rest a moment.
sleep 1

timeout 5 jack_lsp -t -p "$client:" > "$work/ports.txt" 2>&1 || fail "jack_lsp failed"

# "name|type|direction" per port, from jack_lsp's port line and its indented detail lines.
summary=$(awk '
    /^[^ \t]/ { if (name != "") print name "|" type "|" dir; name = $0; type = ""; dir = ""; next }
    /properties:/ { dir = ($0 ~ /input/) ? "input" : (($0 ~ /output/) ? "output" : "?"); next }
    /^[ \t]/ { sub(/^[ \t]+/, ""); type = $0 }
    END { if (name != "") print name "|" type "|" dir }
' "$work/ports.txt" | sort)

expected=$(printf '%s\n' "$client:in|8 bit raw midi|input" "$client:out|8 bit raw midi|output" | sort)

echo "ports of $client:"
echo "$summary"

[ "$summary" = "$expected" ] || fail "expected exactly these ports:
$expected"

if grep -q 'audio' <<< "$summary"; then
    fail "an audio port is present"
fi

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv exited while the ports were checked"
echo "PASS: jalv shows $uri with a MIDI input, a MIDI output and no audio port"
