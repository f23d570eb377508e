#!/usr/bin/env bash
# The LV2's editor in jalv.gtk3, a host that sizes its window itself (it keeps a larger window
# when the plug-in asks for a smaller one): UI 100 % -> 75 % -> 100 % from the scale menu must
# bring the window back to 1360 x 820 and keep that size in the settings, so that a new instance
# opens at it, within the screen. Runs on an X server of its own (1920 x 1080) with openbox,
# clicking with xdotool and reading the window with xwininfo, and on a private JACK dummy server.
# Skips (status 77) without jalv.gtk3, Xvfb, openbox, xdotool or xwininfo.
#
# usage: jalv-scale.sh PATH/TO/Tessary.lv2 PATH/TO/SOURCE

set -u

bundle=${1:?usage: jalv-scale.sh PATH/TO/Tessary.lv2 PATH/TO/SOURCE}
source_dir=${2:?usage: jalv-scale.sh PATH/TO/Tessary.lv2 PATH/TO/SOURCE}
uri=urn:halvern:tessary
# Generous: a loaded machine may take long to start a server or to open the editor.
startup_timeout=60
settle_timeout=30

for tool in jalv.gtk3 Xvfb openbox xdotool xwininfo xprop python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (Debian: jalv, xvfb, openbox, xdotool, x11-utils)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-jalv-scale.XXXXXX")
client="tessary-scale-$$"
. "$(dirname "${BASH_SOURCE[0]}")/jack-session.sh"
begin_session

require_tools jackd jack_lsp timeout
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"

step() { echo "$*" | tee -a "$work/steps.log"; }

# A home of its own, with the first-run welcome already acknowledged (it would cover the editor).
export HOME="$work/home"
settings="$HOME/.config/HALVERN/Tessary/settings.json"
mkdir -p "$(dirname "$settings")"
welcome=$(grep -o 'welcomeVersion = "[^"]*"' "$source_dir/src/plugin/TessaryAudioProcessor.cpp" | cut -d'"' -f2)
[ -n "$welcome" ] || fail "no welcome version found in the sources"
printf '{"schema": 1, "telemetry": {"schema": 1, "welcome_version": "%s", "telemetry_enabled": false}}\n' "$welcome" > "$settings"

# An X server of our own: its screen size is part of what is tested.
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
session_pids+=("$!")
exec 5>&-
deadline=$((SECONDS + startup_timeout))
until [ -s "$work/display" ]; do
    [ $SECONDS -lt $deadline ] || fail "Xvfb did not start within ${startup_timeout}s"
    sleep 0.2
done
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable > "$work/openbox.log" 2>&1 &
session_pids+=("$!")
deadline=$((SECONDS + startup_timeout))
until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $deadline ] || fail "openbox did not start within ${startup_timeout}s"
    sleep 0.2
done

start_jack 48000 256

jalv_pid=
start_jalv_gtk() {
    LV2_PATH="$(dirname "$(readlink -f "$bundle")"):/usr/lib/lv2" \
        jalv.gtk3 -n "$client" "$uri" >> "$work/jalv.log" 2>&1 &
    jalv_pid=$!
    session_pids+=("$jalv_pid")
}

# The settings' "ui" value of KEY, or nothing.
ui_setting() {
    python3 - "$settings" "$1" << 'EOF'
import json, sys
try:
    value = json.load(open(sys.argv[1])).get("ui", {}).get(sys.argv[2])
except Exception:
    value = None
if value is not None:
    print(value)
EOF
}

# wait_for_setting KEY VALUE WHAT
wait_for_setting() {
    local deadline=$((SECONDS + settle_timeout))
    until [ "$(ui_setting "$1")" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# The plug-in's window: jalv's top-level window, titled after the plug-in, holds nothing else.
window=
find_window() {
    local deadline=$((SECONDS + startup_timeout))
    window=
    until [ -n "$window" ]; do
        kill -0 "$jalv_pid" 2> /dev/null || fail "jalv.gtk3 exited"
        [ $SECONDS -lt $deadline ] || fail "no editor window within ${startup_timeout}s"
        window=$(xdotool search --onlyvisible --name '^Tessary$' 2> /dev/null | head -n 1)
        sleep 0.2
    done
}

# Sets x, y, width and height of the window (absolute position, inner size).
read_geometry() {
    local info
    info=$(xwininfo -id "$window") || fail "xwininfo failed on the editor window"
    x=$(awk '/Absolute upper-left X:/ { print $NF }' <<< "$info")
    y=$(awk '/Absolute upper-left Y:/ { print $NF }' <<< "$info")
    width=$(awk '/Width:/ { print $NF }' <<< "$info")
    height=$(awk '/Height:/ { print $NF }' <<< "$info")
}

# wait_for_size WIDTH HEIGHT: true once the window has that size.
wait_for_size() {
    local deadline=$((SECONDS + settle_timeout))
    while true; do
        read_geometry
        [ "$width" = "$1" ] && [ "$height" = "$2" ] && return 0
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

click_at() {
    xdotool mousemove --sync "$1" "$2" click 1
}

# choose_scale PERCENT SHOWN_SCALE: opens the menu of the status bar's "UI" button and clicks
# the preset. The content fills the window, scaled by the scale shown, with the button at the
# bottom right; the menu opens above it, one 24-pixel item a preset (75, 90, 100, ... 200 %).
# The choice shows in the settings a quarter second later; a click that came before the menu
# was up is tried again.
choose_scale() {
    local percent=$1 shown=$2 index
    case $percent in
        75) index=0 ;; 90) index=1 ;; 100) index=2 ;; 115) index=3 ;;
        125) index=4 ;; 150) index=5 ;; 175) index=6 ;; 200) index=7 ;;
        *) fail "no preset $percent" ;;
    esac
    local wanted
    wanted=$(python3 -c "print(float($percent) / 100)")
    local attempt
    for attempt in 1 2 3 4 5; do
        read_geometry
        local button_x button_y item_x item_y
        button_x=$(python3 -c "print(round($x + $width - 64 * $shown))")
        button_y=$(python3 -c "print(round($y + $height - 25 * $shown))")
        item_x=$(python3 -c "print(round($x + $width - 69 * $shown))")
        item_y=$(python3 -c "print(round($y + $height - (58 + (7 - $index) * 24) * $shown))")
        click_at "$button_x" "$button_y"
        sleep 1
        click_at "$item_x" "$item_y"
        wait_for_setting scale "$wanted" && return 0
        step "the $percent % choice did not arrive (attempt $attempt); trying again"
        xdotool key --clearmodifiers Escape
    done
    fail "choosing $percent % from the scale menu did not change the stored scale"
}

step "first instance"
start_jalv_gtk
find_window
wait_for_setting logicalWidth 1360 || fail "the editor did not store its size (settings: $(cat "$settings"))"
wait_for_size 1360 820 || fail "the editor opened at ${width} x ${height}, not 1360 x 820"

choose_scale 75 1
sleep 1
read_geometry
step "at 75 %: the window is ${width} x ${height}; stored $(ui_setting logicalWidth) x $(ui_setting logicalHeight)"
choose_scale 100 0.75
wait_for_size 1360 820 || fail "back at 100 % the window is ${width} x ${height}, not 1360 x 820"
wait_for_setting logicalWidth 1360 && wait_for_setting logicalHeight 820 \
    || fail "back at 100 % the stored size is $(ui_setting logicalWidth) x $(ui_setting logicalHeight), not 1360 x 820"
step "back at 100 %: ${width} x ${height}"

# Closing writes what is pending; the next instance opens at the stored size.
stop_process "$jalv_pid"
step "second instance"
start_jalv_gtk
find_window
wait_for_size 1360 820 || fail "a new instance opened at ${width} x ${height}, not 1360 x 820"
[ "$height" -le 1080 ] || fail "a new instance is taller than the screen: ${height}"
step "a new instance opens at ${width} x ${height}"
echo "PASS"
