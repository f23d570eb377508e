#!/usr/bin/env bash
# The LV2 in jalv.gtk3 on a private X server and a private JACK dummy server, tapped and typed into
# at the worst moment: while the framework inside the plug-in waits for the answer to a question
# of its own to the X server. Another program (tessary_tap_during_an_answer) holds the server until
# jalv's main thread, which runs the plug-in's messages, waits on the framework's connection, and
# sends the input then: it reaches that connection before the answer and is read with it. Each
# must act with no event after it:
#   continue  as a new user, a tap on the welcome card's Continue: the settings gain its answer;
#   copy      after Continue, the MIDI drag button's menu, onto Copy, a tap: the plug-in publishes
#             the file on the clipboard and the menu closes;
#   rename    a double click on the first Section's tile, and 'x' typed over the selected name:
#             the selection goes, and Return names the Section "x" (read through the MCP bridge).
# Once the input is sent, nothing here sends the plug-in's windows anything (no pointer move, no
# window made, no wake) until its effect shows or the deadline has run out: the script only reads
# files and screen pixels (taken from the root window, which sends no client an event).
#
# No window manager: under openbox a framework that leaves read events alone acts all the same.
# openbox holds a click on a client window through a passive grab and replays it only once the
# server is let go, after the answer the framework waited for; and a tap on the plug-in's menu is
# followed by focus events from it, which wake the framework's connection. A bare server lacks the
# window manager's atoms, which the framework only looks up: they are made before jalv starts, and
# -noreset keeps them while no client is connected.
#
# usage: jalv-taps.sh PATH/TO/Tessary.lv2 PATH/TO/tessary_tap_during_an_answer
# (exit status 77: a tool is missing)

set -u

bundle=${1:?usage: jalv-taps.sh PATH/TO/Tessary.lv2 PATH/TO/tessary_tap_during_an_answer}
tapper=${2:?usage: jalv-taps.sh PATH/TO/Tessary.lv2 PATH/TO/tessary_tap_during_an_answer}
uri=urn:halvern:tessary
# Generous: a loaded machine may take long to start a server, open the editor or act on input.
startup_timeout=60
wait_timeout=30
here="$(dirname "${BASH_SOURCE[0]}")"

for tool in Xvfb jalv.gtk3 xdotool xwininfo python3; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (Debian: xvfb, jalv, xdotool, x11-utils, python3)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv-taps.XXXXXX")
. "$here/jack-session.sh"
begin_session
require_tools jackd jack_lsp timeout
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"
[ -x "$tapper" ] || fail "no program at $tapper"

export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

exec 5> "$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
session_pids+=("$!")
exec 5>&-
wait_for_display "$work/display"
"$tapper" intern WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
    _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_FRAME_EXTENTS _NET_WORKAREA \
    || fail "could not make the window manager's atoms"

start_jack 48000 256

# start_plugin CASE: jalv.gtk3 with the plug-in in the HOME set for the case; sets jalv_pid,
# plugin_window, origin_x and origin_y once the editor's first paint is over.
start_plugin() {
    LV2_PATH="$(dirname "$(readlink -f "$bundle")"):/usr/lib/lv2" jalv.gtk3 "$uri" > "$work/jalv-$1.log" 2>&1 &
    jalv_pid=$!
    session_pids+=("$jalv_pid")

    wait_for_plugin_window "$jalv_pid" "$1"

    # The bridge's answer also says that the editor's first paint is over.
    python3 "$here/bridge-project.py" "$HOME" "$startup_timeout" > /dev/null || fail "$1: the bridge did not answer"

    local info
    info=$(xwininfo -id "$plugin_window") || fail "$1: xwininfo could not read the plug-in's window"
    origin_x=$(awk '/Absolute upper-left X/ { print $4 }' <<< "$info")
    origin_y=$(awk '/Absolute upper-left Y/ { print $4 }' <<< "$info")
    [[ $origin_x =~ ^-?[0-9]+$ && $origin_y =~ ^-?[0-9]+$ ]] || fail "$1: no position in xwininfo's answer: $info"
}

stop_plugin() {
    stop_process "$jalv_pid"
    local kept=() pid
    for pid in "${session_pids[@]}"; do
        [ "$pid" = "$jalv_pid" ] || kept+=("$pid")
    done
    session_pids=("${kept[@]}")
}

# A new HOME for a case; with "answered" the welcome card was answered before.
new_home() {
    export HOME="$work/home-$1"
    mkdir -p "$HOME/.config/HALVERN/Tessary"
    if [ "${2:-}" = answered ]; then
        echo '{"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26","telemetry_enabled":false}}' \
            > "$HOME/.config/HALVERN/Tessary/settings.json"
    fi
}

# Positions are the editor's at its design size and scale 1.0, from its top-left corner.
pointer() {
    xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) "${@:3}"
}

# count_near X Y WIDTH HEIGHT RRGGBB...: sets near to how many pixels of the area show one of the
# colours (within a small tolerance).
count_near() {
    near=$("$tapper" count $((origin_x + $1)) $((origin_y + $2)) "${@:3}") && [[ $near =~ ^[0-9]+$ ]] \
        || fail "could not read the screen"
}

# The selected name of the first Section's rename field, focused or not.
selection_shown() { count_near 376 58 110 18 56596e 494b5f; [ "$near" -gt 100 ]; }
selection_gone() { count_near 376 58 110 18 56596e 494b5f; [ "$near" -le 100 ]; }

# until_waking COMMAND...: on the way to the held input, each look also wakes the plug-in's windows,
# so that what a framework without the hand-over left read and unhandled cannot hold the script up.
until_waking() {
    local deadline=$((SECONDS + wait_timeout))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        "$tapper" wake "$plugin_window"
        sleep 0.1
    done
}

# until_quiet COMMAND...: after the held input, only looks.
until_quiet() {
    local deadline=$((SECONDS + wait_timeout))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# held CASE tap | key CHARACTER: a moment of calm (the way here left nothing undone), then the input
# while the framework waits for an answer.
held() {
    local case=$1
    shift
    for _ in 1 2 3; do
        "$tapper" wake "$plugin_window"
        sleep 0.1
    done
    sleep 0.3
    "$tapper" "$1" "$jalv_pid" "$plugin_window" "${@:2}" > "$work/held-$case.log" 2>&1 || fail "$case: the input was not sent"
    sed "s/^/$case: /" "$work/held-$case.log"
}

failures=()

settings_answered() {
    grep -q '"welcome_version": *"[^"]' "$HOME/.config/HALVERN/Tessary/settings.json" 2> /dev/null
}

case_continue() {
    new_home continue
    start_plugin continue
    settings_answered && fail "continue: the welcome card was answered before the tap"
    pointer 887 494 || fail "xdotool failed"
    held continue tap
    until_quiet settings_answered || failures+=("continue: the tap on the welcome card's Continue did not act")
    stop_plugin
}

menu_open() { count_near 1330 209 1 1 181825; [ "$near" = 1 ]; }
menu_closed() { count_near 1330 209 1 1 181825; [ "$near" = 0 ]; }
copy_highlighted() { count_near 1330 187 1 1 45475a; [ "$near" = 1 ]; }
published() { grep -q "file published" "$work/jalv-copy.log"; }
published_and_closed() { published && menu_closed; }

case_copy() {
    new_home copy
    start_plugin copy
    pointer 887 494 click 1 || fail "xdotool failed"
    until_waking settings_answered || fail "copy: a click on Continue did not act"
    pointer 1217 159 click 3 || fail "xdotool failed"
    until_waking menu_open || fail "copy: the MIDI menu did not open"
    pointer 1240 187 || fail "xdotool failed"
    until_waking copy_highlighted || fail "copy: Copy was not highlighted under the pointer"
    held copy tap
    if ! until_quiet published; then
        failures+=("copy: the tap on Copy in the MIDI menu did not act")
    elif ! until_quiet published_and_closed; then
        failures+=("copy: the menu stayed open after Copy")
    fi
    stop_plugin
}

first_section() {
    python3 "$here/bridge-project.py" "$HOME" "$wait_timeout" | head -n 1
}

case_rename() {
    new_home rename answered
    start_plugin rename
    pointer 420 67 click --repeat 2 --delay 80 1 || fail "xdotool failed"
    until_waking selection_shown || fail "rename: the rename did not open with its name selected"
    held rename key x
    if until_quiet selection_gone; then
        xdotool key Return || fail "xdotool failed"
        local deadline=$((SECONDS + wait_timeout))
        until [ "$(first_section)" = x ]; do
            [ $SECONDS -lt $deadline ] || { failures+=("rename: after Return the first Section is named \"$(first_section)\", not \"x\""); break; }
            sleep 0.2
        done
    else
        failures+=("rename: the key did not reach the rename")
    fi
    stop_plugin
}

case_continue
case_copy
case_rename

if [ ${#failures[@]} -gt 0 ]; then
    printf -v summary '%s; ' "${failures[@]}"
    fail "${summary%; }"
fi
echo "PASS: jalv.gtk3: a tap on the welcome card's Continue, a tap on Copy in the MIDI menu and a key typed" \
     "into a Section rename, each sent while the plug-in's framework waited for an answer, acted with no event after them"
