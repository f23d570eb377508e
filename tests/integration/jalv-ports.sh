#!/usr/bin/env bash
# Loads the LV2 bundle in jalv on a private JACK dummy server and checks the ports it shows:
# one MIDI input, one MIDI output, no audio. Runs headless (no display needed) and cleans up
# its server, its host and its files on every exit path.
#
# usage: jalv-ports.sh PATH/TO/Tessary.lv2

set -u

bundle=${1:?usage: jalv-ports.sh PATH/TO/Tessary.lv2}
uri=urn:halvern:tessary
startup_timeout=60

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv.XXXXXX")
client="tessary-$$"
. "$(dirname "${BASH_SOURCE[0]}")/jack-session.sh"
begin_session

require_tools jackd jalv jack_lsp timeout
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"

start_jack 48000 256
start_jalv "$bundle" "$uri" "$client"
# Ports are registered one by one: both must be there.
wait_for_ports "$client:in" "$jalv_pid" "jalv"
wait_for_ports "$client:out" "$jalv_pid" "jalv"
sleep 1   # and nothing more comes (an audio port would show here)

timeout 30 jack_lsp -t -p "$client:" > "$work/ports.txt" 2>&1 || fail "jack_lsp failed"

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
