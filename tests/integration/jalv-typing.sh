#!/usr/bin/env bash
# The LV2 with its own window in jalv.gtk3, on a private X server with a window manager (openbox)
# and a private JACK dummy server, typed into with real key events (xdotool): a Section renamed
# by a double click on its tile, typing, Escape and Return, also after a file drag out of the
# MIDI drag button and after another program sent the plug-in's windows requests whose answers
# must fail. Then the keys follow the user out: ten times a Section rename, and ten times the
# project library's Name field, is typed into and left without Return by a click into another
# program's text entry (GTK, python3-gi), soon or up to half a second later, and typed on; every
# key must reach the other program and none the plug-in, and the rename keeps what was typed.
# The project the running plug-in holds is read through its MCP bridge folder, the library's
# names from its project files.
#
# usage: jalv-typing.sh PATH/TO/Tessary.lv2 [FORGED_EVENTS_PROGRAM]   (exit status 77: a tool is missing)

set -u

bundle=${1:?usage: jalv-typing.sh PATH/TO/Tessary.lv2 [FORGED_EVENTS_PROGRAM]}
forger=${2:-}
uri=urn:halvern:tessary
startup_timeout=60
here="$(dirname "${BASH_SOURCE[0]}")"

for tool in Xvfb openbox jalv.gtk3 xdotool xwininfo python3; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (Debian: xvfb, openbox, jalv, xdotool, x11-utils, python3)"; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2> /dev/null \
    || { echo "SKIP: python3 cannot show a GTK window (Debian: python3-gi, gir1.2-gtk-3.0)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv-typing.XXXXXX")
. "$here/jack-session.sh"
begin_session
require_tools jackd jack_lsp timeout
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"

# A home of its own, with the welcome card already answered so that it does not cover the editor.
export HOME="$work/home"
# The drag's export folders stay inside the work folder too.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
mkdir -p "$HOME/.config/HALVERN/Tessary"
echo '{"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26","telemetry_enabled":false}}' \
    > "$HOME/.config/HALVERN/Tessary/settings.json"

# A display of its own, so that the window manager leaves the other tests' display alone.
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
session_pids+=("$!")
wait_for_display "$work/display"

openbox > "$work/openbox.log" 2>&1 &
session_pids+=("$!")

start_jack 48000 256
LV2_PATH="$(dirname "$(readlink -f "$bundle")"):/usr/lib/lv2" jalv.gtk3 "$uri" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
session_pids+=("$jalv_pid")

wait_for_plugin_window "$jalv_pid"

# The bridge's answer also says that the editor's first paint is over.
names=$(python3 "$here/bridge-project.py" "$HOME" "$startup_timeout") || fail "the bridge did not answer"
[ "$names" = "Section 1" ] || fail "unexpected Sections before typing: $names"

plugin_window_info=$(xwininfo -id "$plugin_window") || fail "xwininfo could not read the plug-in's window"
origin_x=$(awk '/Absolute upper-left X/ { print $4 }' <<< "$plugin_window_info")
origin_y=$(awk '/Absolute upper-left Y/ { print $4 }' <<< "$plugin_window_info")
[[ $origin_x =~ ^-?[0-9]+$ && $origin_y =~ ^-?[0-9]+$ ]] || fail "no position in xwininfo's answer: $plugin_window_info"

# The first Section's tile, where the editor draws it at its design size and scale 1.0.
double_click_first_section() {
    xdotool mousemove $((origin_x + 420)) $((origin_y + 67)) click --repeat 2 --delay 80 1 || fail "xdotool failed"
    sleep 1
}

first_section_is() {
    local deadline=$((SECONDS + 30))
    until [ "$(python3 "$here/bridge-project.py" "$HOME" 30 | head -n 1)" = "$1" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.5
    done
}

double_click_first_section
xdotool type --delay 40 "Wrong" && xdotool key Escape || fail "xdotool failed"
sleep 1
first_section_is "Section 1" || fail "Escape did not keep the name: $(python3 "$here/bridge-project.py" "$HOME" | head -n 1)"

# A file drag out of the MIDI drag button onto the bare desktop first: it must leave no grab or
# stale focus behind.
xdotool mousemove $((origin_x + 1217)) $((origin_y + 159)) mousedown 1 || fail "xdotool failed"
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((origin_x + 1217 - step * 40)) $((origin_y + 159 + step * 60))
    sleep 0.1
done
xdotool mousemove 40 1040 && sleep 0.3 && xdotool mouseup 1 || fail "xdotool failed"
sleep 1

# Selection requests and drag messages that name windows which do not exist, sent to the
# plug-in's window and the framework's hidden one: each answer fails with an X error, which the
# plug-in keeps from the process's handler (GTK's here, which stays in place).
if [ -n "$forger" ]; then
    "$forger" "$plugin_window" > "$work/forged.log" 2>&1 || fail "no answer after the forged requests: $(cat "$work/forged.log")"
    kill -0 "$jalv_pid" 2> /dev/null || fail "jalv.gtk3 exited after the forged requests"
    grep -q "ignored X error" "$work/jalv.log" || fail "the forged requests caused no X error in the plug-in"
fi

double_click_first_section
xdotool type --delay 40 "Groove" && xdotool key Return || fail "xdotool failed"
first_section_is "Groove" || fail "the typed name did not arrive: first Section is $(python3 "$here/bridge-project.py" "$HOME" | head -n 1)"

# Another program with a text entry, right of jalv's window.
/usr/bin/python3 "$here/entry-window.py" "Other program" 1500 100 > "$work/entry.log" 2>&1 &
session_pids+=("$!")
# Its window and then its place: until the window manager has placed it, either may be missing.
entry_geometry() {
    local window
    window=$(xdotool search --name '^Other program$' 2> /dev/null | head -n 1)
    [ -n "$window" ] && xdotool getwindowgeometry --shell "$window" 2> /dev/null
}
entry_x=""
entry_y=""
deadline=$((SECONDS + startup_timeout))
until [ -n "$entry_x" ]; do
    [ $SECONDS -lt $deadline ] || fail "the other program's window did not show"
    sleep 0.2
    grep -q '^ready$' "$work/entry.log" || continue
    geometry=$(entry_geometry) || continue
    X=$(sed -n 's/^X=//p' <<< "$geometry")
    Y=$(sed -n 's/^Y=//p' <<< "$geometry")
    WIDTH=$(sed -n 's/^WIDTH=//p' <<< "$geometry")
    HEIGHT=$(sed -n 's/^HEIGHT=//p' <<< "$geometry")
    [[ $X =~ ^-?[0-9]+$ && $Y =~ ^-?[0-9]+$ && $WIDTH =~ ^[0-9]+$ && $HEIGHT =~ ^[0-9]+$ ]] || continue
    entry_x=$((X + WIDTH / 2))
    entry_y=$((Y + HEIGHT / 2))
done

entry_text() {
    sed -n 's/^text://p' "$work/entry.log" | tail -n 1
}

# The plug-in's window holds the X input focus, then a moment for the click or double click that
# moved it there to open the field.
wait_for_plugin_focus() {
    local deadline=$((SECONDS + 30))
    until [ "$(xdotool getwindowfocus -f 2> /dev/null)" = "$((plugin_window))" ]; do
        [ $SECONDS -lt $deadline ] || fail "the plug-in's window never took the input focus"
        sleep 0.1
    done
    sleep 0.5
}

# Types TEXT into the plug-in's open field, waits DELAY seconds, clicks into the other program's
# entry and types End and KEYS there: the entry must then hold what it held before and KEYS.
leave_typing() {
    local text=$1 delay=$2 keys=$3
    local expected
    expected="$(entry_text)$keys"
    xdotool type --delay 40 "$text" && sleep "$delay" \
        && xdotool mousemove "$entry_x" "$entry_y" click 1 key End type --delay 40 "$keys" || fail "xdotool failed"

    local deadline=$((SECONDS + 30))
    until [ "$(entry_text)" = "$expected" ]; do
        [ $SECONDS -lt $deadline ] || fail "the other program's entry holds \"$(entry_text)\", not \"$expected\""
        sleep 0.1
    done
}

delays=(0 0.05 0.1 0.2 0.3 0.4 0.5 0.02 0.15 0.25)

for try in $(seq 1 10); do
    xdotool mousemove $((origin_x + 420)) $((origin_y + 67)) click --repeat 2 --delay 80 1 || fail "xdotool failed"
    wait_for_plugin_focus
    leave_typing "Try$try" "${delays[try - 1]}" "k$try"
    first_section_is "Try$try" \
        || fail "rename $try: the first Section is $(python3 "$here/bridge-project.py" "$HOME" | head -n 1), not Try$try"
done

# The library's Name field keeps what was typed until Save, which Return in it does.
projects="$HOME/.config/HALVERN/Tessary/projects"
library_names() {
    cat "$projects"/*.json 2> /dev/null | grep -o '"name": "Lib[^"]*"' | sed 's/^"name": "//; s/"$//' | sort -V | tr '\n' ' '
}

xdotool mousemove $((origin_x + 1187)) $((origin_y + 25)) click 1 || fail "xdotool failed"
wait_for_plugin_focus
expected_names=""

for try in $(seq 1 10); do
    xdotool mousemove $((origin_x + 880)) $((origin_y + 244)) click 1 || fail "xdotool failed"
    wait_for_plugin_focus
    xdotool key ctrl+a || fail "xdotool failed"
    leave_typing "Lib$try" "${delays[try - 1]}" "n$try"

    xdotool mousemove $((origin_x + 880)) $((origin_y + 244)) click 1 || fail "xdotool failed"
    wait_for_plugin_focus
    xdotool key Return || fail "xdotool failed"
    expected_names+="Lib$try "
    deadline=$((SECONDS + 30))
    until [ "$(library_names)" = "$expected_names" ]; do
        [ $SECONDS -lt $deadline ] || fail "library name $try: the saved names are \"$(library_names)\", not \"$expected_names\""
        sleep 0.2
    done
done

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv.gtk3 exited while typing"
echo "PASS: jalv.gtk3 under openbox: a Section renamed by typing after a drag${forger:+ and forged requests}, Escape kept the old name;" \
     "ten renames and ten library names left for another program's entry took no key of it"
