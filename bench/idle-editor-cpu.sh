#!/usr/bin/env bash
# What an open editor costs its host while nobody touches it. The host harness shows the VST3's
# editor on a private Xvfb for LONG and for SHORT seconds, and runs its message loop as long
# without the editor, each in a fresh process; the editor's share of one core is
#   ((CPU shown LONG - CPU shown SHORT) - (CPU without LONG - CPU without SHORT)) / (LONG - SHORT)
# with CPU the process's user + system time: starting, loading, opening and closing cancel out,
# and so does the cost of the host's own loop and timers. Three projects (the initial one, one
# Pattern of 2048 notes stacked four deep in 16 beats, 4 Sections x 2 Patterns x 1080 notes near
# the 4 MB limit), each with the transport stopped and playing at 120 bpm; blocks are processed
# in real time meanwhile, as a host's audio thread does.
#
# Each line also gives what the project costs the host with nobody touching anything and no editor
# open (its timers, the MCP bridge's presence refresh every 5 s): the host's share of a core
# without the editor, (CPU without LONG - CPU without SHORT) / (LONG - SHORT), and how far it lies
# above the initial project's with the same transport. HOST_ONLY=1 measures only that; a longer
# LONG (60) makes a few tenths of a percent stand out from the noise, and SHORT=7 puts the bridge's
# one read of the loaded project (within 5 s of the load) into both runs, leaving what an
# untouched project costs from then on.
#
#   bench/idle-editor-cpu.sh [BUILD_DIR]      (default build; LONG=18 SHORT=2)
#   BUNDLE=path/to/Tessary.vst3 bench/idle-editor-cpu.sh   measures another build of the plug-in
#   HOST_ONLY=1 LONG=67 SHORT=7 bench/idle-editor-cpu.sh   the host without the editor only
#
# Needs Xvfb (package xvfb) and python3. Prints one line per case.

set -euo pipefail

build_dir="${1:-build}"
host="$build_dir/tools/host/tessary-host"
bundle="${BUNDLE:-$build_dir/Tessary_artefacts/Release/VST3/Tessary.vst3}"
long="${LONG:-18}"
short="${SHORT:-2}"
host_only="${HOST_ONLY:-0}"

for tool in Xvfb python3; do
    command -v "$tool" > /dev/null || { echo "idle-editor-cpu: $tool is missing" >&2; exit 2; }
done

[ -x "$host" ] || { echo "idle-editor-cpu: no host harness at $host (build the tessary-host target)" >&2; exit 2; }
[ -d "$bundle" ] || { echo "idle-editor-cpu: no VST3 bundle at $bundle" >&2; exit 2; }

work="$(mktemp -d)"
xvfb_pid=""

cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2> /dev/null || true
        wait "$xvfb_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A home of its own, with the first-run welcome acknowledged so the editor itself shows, and the
# web services pointed at a closed port.
export HOME="$work/home"
mkdir -p "$HOME/.config/HALVERN/Tessary"
printf '%s' '{"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26"}}' > "$HOME/.config/HALVERN/Tessary/settings.json"
export HALVERN_UPDATE_FEED_ORIGIN="http://127.0.0.1:9"
export HALVERN_TELEMETRY_ORIGIN="http://127.0.0.1:9"

# A display of its own: the server picks a free number and tells it, as one line. The number counts
# only once its line has ended: a look in the middle of the write would name another display.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display_number() {
    local line
    IFS= read -r line < "$work/display" 2> /dev/null || return 1
    [[ "$line" =~ ^[0-9]+$ ]] && echo "$line"
}

for _ in $(seq 1 300); do
    display_number > /dev/null && break
    sleep 0.1
done

number="$(display_number)" || { echo "idle-editor-cpu: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }
export DISPLAY=":$number"

python3 - "$work" <<'PYTHON'
import json, sys

folder = sys.argv[1]

def pattern(name, notes, prefix):
    return {
        "name": name, "category": "Benchmark", "lengthBeats": 16.0, "quantization": "1/16",
        "voices": [{"id": v, "name": "Voice %d" % (v + 1)} for v in range(8)],
        "notes": [{
            "id": "%s-%d" % (prefix, i),
            "startBeat": ((i // 8) % 64) * 0.25,
            "durationBeats": 0.25 + 0.25 * (i % 3),
            "voiceId": i % 8,
            "velocity": 30 + (i * 7) % 97,
            "chance": (i % 10) / 10.0,
            "importance": 0.5,
            "octave": (i % 5) - 2,
            "target": {"basis": "chord", "index": i % 9, "fixedMidiNote": 60, "chromaticOffset": 0},
        } for i in range(notes)],
        "pedal": [],
        "modifiers": {"swing": 0.0, "density": 1.0, "registerOffset": 0, "spread": 0.0, "humanize": 0.0, "variationSeed": 1},
    }

def project(sections):
    return {
        "version": 7, "identity": {"name": "Benchmark"}, "midiChannel": 1, "pitchSource": "scale",
        "scale": {"root": 0, "name": "Major"}, "previewChord": "Cmaj7", "sectionPlaybackMode": "loopSection",
        "activeSectionIndex": 0, "sections": sections,
    }

dense = project([{"name": "Section 1", "sequence": [pattern("Dense", 2048, "n")]}])
near = project([{"name": "Section %d" % (s + 1),
                 "sequence": [pattern("Pattern %d" % (p + 1), 1080, "s%dp%d" % (s, p)) for p in range(2)]}
                for s in range(4)])

for name, value in (("dense", dense), ("near-limit", near)):
    with open("%s/%s.json" % (folder, name), "w") as f:
        f.write(json.dumps(value, separators=(",", ":")))
PYTHON

# CPU seconds (user + system) of one host process that shows the editor (or, with "none", only
# runs its message loop) for the given seconds.
host_cpu() {
    local project="$1" transport="$2" editor="$3" seconds="$4"
    local script="load vst3 $bundle; prepare 48000 512; tempo 120"

    [ "$project" = "initial" ] || script="$script; load-plugin-state $work/$project.json"
    [ "$transport" = "playing" ] && script="$script; play; run 10"

    if [ "$editor" = "editor" ]; then
        script="$script; show-editor $((seconds * 1000)) $work/shot.png realtime"
    else
        script="$script; wait $((seconds * 1000)) realtime"
    fi

    local TIMEFORMAT='%3U %3S'
    { time "$host" -c "$script" > "$work/host.log" 2>&1 ; } 2> "$work/time.txt" \
        || { echo "idle-editor-cpu: the host failed:" >&2; cat "$work/host.log" >&2; exit 1; }
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time.txt"
}

# A project the plug-in refused would measure the initial one again: check that it was taken.
for project in dense near-limit; do
    "$host" -c "load vst3 $bundle; load-plugin-state $work/$project.json; show-state" > "$work/state.txt" 2>&1
    grep -q '"name":"Benchmark"\|"name": "Benchmark"' "$work/state.txt" \
        || { echo "idle-editor-cpu: the plug-in did not take the $project project" >&2; head -c 600 "$work/state.txt" >&2; exit 1; }
done

if [ "$host_only" = 1 ]; then
    echo "host CPU over $((long - short)) s without the editor (${long} s - ${short} s), $bundle"
else
    echo "editor CPU over $((long - short)) s (host CPU shown ${long} s - ${short} s, minus the same without the editor), $bundle"
fi

declare -A initial_alone

for project in initial dense near-limit; do
    for transport in stopped playing; do
        c="$(host_cpu "$project" "$transport" none "$long")"
        d="$(host_cpu "$project" "$transport" none "$short")"
        alone="$(awk -v c="$c" -v d="$d" -v s="$((long - short))" 'BEGIN { printf "%.2f", 100 * (c - d) / s }')"
        [ "$project" = initial ] && initial_alone[$transport]="$alone"
        above="$(awk -v h="$alone" -v i="${initial_alone[$transport]}" 'BEGIN { printf "%+.2f", h - i }')"

        if [ "$host_only" = 1 ]; then
            awk -v p="$project" -v t="$transport" -v h="$alone" -v u="$above" -v c="$c" -v d="$d" \
                'BEGIN { printf "%-11s %-8s host %6.2f %% of a core, %s over the initial project  (%.2f - %.2f s CPU)\n", p, t, h, u, c, d }'
            continue
        fi

        a="$(host_cpu "$project" "$transport" editor "$long")"
        b="$(host_cpu "$project" "$transport" editor "$short")"
        awk -v p="$project" -v t="$transport" -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v s="$((long - short))" -v h="$alone" -v u="$above" \
            'BEGIN { printf "%-11s %-8s %6.2f %% of a core  (shown %.2f - %.2f s, without %.2f - %.2f s CPU; host alone %.2f %%, %s over the initial project)\n", p, t, 100 * ((a - b) - (c - d)) / s, a, b, c, d, h, u }'
    done
done
