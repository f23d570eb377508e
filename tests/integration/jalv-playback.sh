#!/usr/bin/env bash
# Plays the LV2 bundle in jalv on a private JACK dummy server with JACK transport rolling, a
# timebase master (jack_transport) setting the tempo, and records its MIDI output with
# jack_midi_dump. A new instance must play its factory performance from the C major scale:
# the right pitches, one note every eighth at the master's tempo, every note ended, and a
# sustain lift when the transport stops.
#
# jalv sends the plug-in a time position only when the transport changes, so this also shows
# that the plug-in keeps playing in the blocks between those reports.
#
# usage: jalv-playback.sh PATH/TO/Tessary.lv2

set -u

bundle=${1:?usage: jalv-playback.sh PATH/TO/Tessary.lv2}
uri=urn:halvern:tessary
startup_timeout=20
rate=48000
bpm=150
roll_seconds=4
# Long periods leave a loaded machine time to finish each cycle; a skipped cycle would show
# as a gap in the recorded frame times.
period=1024
# Lantern Ostinato in C major, one pass.
expected_pass="36 50 52 53 36 52 50 55"

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log "$work"/dump.txt; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 60 "$log" >&2; }
    done
    exit 1
}

for tool in jackd jalv jack_lsp jack_connect jack_transport jack_midi_dump timeout; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (Debian: jackd2, jalv)" >&2; exit 1; }
done

[ -f "$bundle/manifest.ttl" ] || { echo "FAIL: no LV2 bundle at $bundle" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv-play.XXXXXX")
# A server of our own, so parallel runs and a developer's JACK are left alone.
server="tessary-play-$$-$RANDOM"
client="tessary-$$"
export JACK_DEFAULT_SERVER=$server
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
jackd_pid=
jalv_pid=
transport_pid=
dump_pid=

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
    exec 3>&- 4>&- 2> /dev/null
    stop_process "$dump_pid"
    stop_process "$transport_pid"
    stop_process "$jalv_pid"
    stop_process "$jackd_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

wait_for_ports() {
    local prefix=$1 pid=$2 what=$3
    local deadline=$((SECONDS + startup_timeout))
    until timeout 5 jack_lsp "$prefix" 2> /dev/null | grep -q .; do
        kill -0 "$pid" 2> /dev/null || fail "$what exited"
        [ $SECONDS -lt $deadline ] || fail "$what showed no ports within ${startup_timeout}s"
        sleep 0.2
    done
}

jackd --no-realtime -n "$server" -d dummy -r "$rate" -p "$period" > "$work/jackd.log" 2>&1 &
jackd_pid=$!

deadline=$((SECONDS + startup_timeout))
until timeout 5 jack_lsp > /dev/null 2>&1; do
    kill -0 "$jackd_pid" 2> /dev/null || fail "jackd exited"
    [ $SECONDS -lt $deadline ] || fail "jackd did not start within ${startup_timeout}s"
    sleep 0.2
done

# jalv and jack_transport read commands from their standard input and quit at its end: hold
# both open on pipes.
mkfifo "$work/jalv.in" "$work/transport.in"
LV2_PATH="$(dirname "$(readlink -f "$bundle")"):/usr/lib/lv2" \
    jalv -x -n "$client" "$uri" < "$work/jalv.in" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/jalv.in"

jack_transport < "$work/transport.in" > "$work/transport.log" 2>&1 &
transport_pid=$!
exec 4> "$work/transport.in"

jack_midi_dump -a > "$work/dump.txt" 2> "$work/dump.log" &
dump_pid=$!

wait_for_ports "$client:out" "$jalv_pid" "jalv"
wait_for_ports "midi-monitor:input" "$dump_pid" "jack_midi_dump"
timeout 5 jack_connect "$client:out" "midi-monitor:input" || fail "could not connect $client:out to the recorder"

# The transport starts from frame 0 with jack_transport as timebase master at $bpm.
{
    echo "stop"
    echo "locate 0"
    echo "master"
    echo "tempo $bpm"
} >&4
sleep 1
[ -s "$work/dump.txt" ] && fail "the plug-in wrote MIDI while the transport was stopped"

echo "play" >&4
sleep "$roll_seconds"
echo "stop" >&4
sleep 1

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv exited while the transport rolled"
stop_process "$dump_pid"
dump_pid=

# "FRAME: STATUS DATA1 DATA2 ..." per event.
events=$(awk -F: '/^ *[0-9]+:/ { gsub(/^ +/, "", $1); split($2, b, " "); print $1, b[1], b[2], b[3] }' "$work/dump.txt")
[ -n "$events" ] || fail "no MIDI came out"

ons=$(awk '$2 == "90" && $4 != "00"' <<< "$events")
offs=$(awk '$2 == "80" || ($2 == "90" && $4 == "00")' <<< "$events")
on_count=$(grep -c . <<< "$ons")
off_count=$(grep -c . <<< "$offs")
echo "note-ons: $on_count, note-offs: $off_count"

# At $bpm an eighth lasts rate * 30 / bpm frames; four seconds hold well over twelve of them.
[ "$on_count" -ge 12 ] || fail "expected at least 12 note-ons while the transport rolled, got $on_count"

pitches=$(while read -r _ _ note _; do printf '%d ' "0x$note"; done <<< "$ons")
expected=""
for _ in $(seq $(( (on_count + 7) / 8 ))); do expected+="$expected_pass "; done
expected=$(echo $expected | cut -d' ' -f1-"$on_count")
[ "$(echo $pitches)" = "$expected" ] || fail "pitches: $pitches; expected: $expected"

# Frame times are JACK's: a cycle the server skipped under load (an xrun) passes frames the
# plug-in never processed, and the gap over it is shorter by whole periods. Every gap must be
# an eighth, or that less whole periods, and most gaps must be exact.
eighth=$((rate * 30 / bpm))
gap_report=$(awk -v eighth="$eighth" -v period="$period" '
    NR > 1 {
        d = $1 - last; short = eighth - d; k = int((short + 1) / period)
        if (d >= eighth - 1 && d <= eighth + 1) exact++
        else if (short < 0 || short - k * period > 1 || short - k * period < -1) bad = bad " " d
        gaps++
    }
    { last = $1 }
    END { printf "%d %d%s\n", exact, gaps, bad }' <<< "$ons")
read -r exact gap_count bad_gaps <<< "$gap_report"
[ -z "$bad_gaps" ] || fail "note-ons are not $eighth frames apart (the master's $bpm bpm): $bad_gaps"
[ $((exact * 2)) -gt "$gap_count" ] || fail "only $exact of $gap_count note-on gaps are exactly $eighth frames"

[ "$on_count" -eq "$off_count" ] || fail "$on_count note-ons but $off_count note-offs"

last=$(tail -n 1 <<< "$events")
[ "$(cut -d' ' -f2- <<< "$last")" = "b0 40 00" ] || fail "the last event is not a sustain lift: $last"

echo "PASS: jalv played $on_count notes of the factory performance, $eighth frames apart, all ended"
