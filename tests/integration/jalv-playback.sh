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
startup_timeout=60
rate=48000
bpm=150
roll_seconds=4
# Long periods leave a loaded machine time to finish each cycle; a skipped cycle would show
# as a gap in the recorded frame times.
period=1024
# Lantern Ostinato in C major, one pass.
expected_pass="36 50 52 53 36 52 50 55"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv-play.XXXXXX")
client="tessary-$$"
extra_logs="$work/dump.txt"
. "$(dirname "${BASH_SOURCE[0]}")/jack-session.sh"
begin_session

require_tools jackd jalv jack_lsp jack_connect jack_transport jack_midi_dump timeout
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"

start_jack "$rate" "$period"
start_jalv "$bundle" "$uri" "$client"

# jack_transport also reads commands from its standard input: held open on descriptor 4.
mkfifo "$work/transport.in"
jack_transport < "$work/transport.in" > "$work/transport.log" 2>&1 &
session_pids+=($!)
exec 4> "$work/transport.in"

jack_midi_dump -a > "$work/dump.txt" 2> "$work/dump.log" &
dump_pid=$!
session_pids+=("$dump_pid")

wait_for_ports "$client:out" "$jalv_pid" "jalv"
wait_for_ports "midi-monitor:input" "$dump_pid" "jack_midi_dump"
timeout 30 jack_connect "$client:out" "midi-monitor:input" || fail "could not connect $client:out to the recorder"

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
# A busy machine may have run fewer cycles by then: the transport rolls on until twelve notes
# have started, within a generous deadline.
deadline=$((SECONDS + startup_timeout))
started_notes() {
    awk -F: '/^ *[0-9]+:/ { split($2, b, " "); if (b[1] == "90" && b[3] != "00") n++ } END { print n + 0 }' "$work/dump.txt"
}
until [ "$(started_notes)" -ge 12 ] || [ $SECONDS -ge $deadline ]; do
    sleep 0.2
done
echo "stop" >&4
sleep 1

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv exited while the transport rolled"
stop_process "$dump_pid"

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
