#!/usr/bin/env bash
# The LV2's editor in jalv.gtk3, a host that sizes its window itself (it keeps a larger window
# when the plug-in asks for a smaller one), driven from the editor's scale menu on a 1920 x 1080
# and on a 2560 x 1440 screen: 150 %, 175 % and 200 % are taken as far as the screen has room and
# refused where not even the smallest size fits; the window with its frame, the scale button and
# the resize corner stay on the screen; the stored logical size stays 1360 x 820 whatever window
# sizes jalv gives; 100 % -> 75 % -> 100 % brings the window back to 1360 x 820; and a new instance
# opens at the stored size, within the screen. Each screen is an X server of its own with openbox,
# clicked with xdotool and read with xwininfo; JACK is a private dummy server.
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

start_jack 48000 256

# start_screen WIDTH HEIGHT: an X server of that size with openbox; sets DISPLAY, screen_width,
# screen_height and screen_pids.
screen_pids=()
start_screen() {
    screen_width=$1
    screen_height=$2
    rm -f "$work/display"
    exec 5> "$work/display"
    Xvfb -displayfd 5 -screen 0 "${1}x${2}x24" -nolisten tcp >> "$work/xvfb.log" 2>&1 &
    screen_pids=("$!")
    session_pids+=("$!")
    exec 5>&-
    wait_for_display "$work/display"

    openbox --sm-disable >> "$work/openbox.log" 2>&1 &
    screen_pids+=("$!")
    session_pids+=("$!")
    local deadline=$((SECONDS + startup_timeout))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; do
        [ $SECONDS -lt $deadline ] || fail "openbox did not start within ${startup_timeout}s"
        sleep 0.2
    done
}

stop_screen() {
    local i
    for ((i = ${#screen_pids[@]} - 1; i >= 0; i--)); do
        stop_process "${screen_pids[i]}"
    done
}

jalv_pid=
start_jalv_gtk() {
    LV2_PATH="$(dirname "$(readlink -f "$bundle")"):/usr/lib/lv2" \
        jalv.gtk3 -n "$client" "$uri" >> "$work/jalv.log" 2>&1 &
    jalv_pid=$!
    session_pids+=("$jalv_pid")
}

# The settings' "ui" value of KEY, or nothing; fails while the settings file is no JSON object
# (missing, or caught while it is written).
ui_setting() {
    python3 - "$settings" "$1" << 'EOF'
import json, sys
try:
    with open(sys.argv[1]) as source:
        settings = json.load(source)
except (OSError, ValueError, RecursionError):
    sys.exit(1)
if not isinstance(settings, dict):
    sys.exit(1)
ui = settings.get("ui")
value = ui.get(sys.argv[2]) if isinstance(ui, dict) else None
if value is not None:
    print(value)
EOF
}

# wait_for_setting KEY VALUE
wait_for_setting() {
    local deadline=$((SECONDS + settle_timeout))
    until [ "$(ui_setting "$1")" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# The stored logical size, "WIDTH x HEIGHT", once the settings can be read.
stored_size() {
    local logical_width logical_height deadline=$((SECONDS + settle_timeout))
    until logical_width=$(ui_setting logicalWidth) && logical_height=$(ui_setting logicalHeight); do
        [ $SECONDS -lt $deadline ] || { echo "unreadable (the settings are no JSON object)"; return 1; }
        sleep 0.2
    done
    echo "$logical_width x $logical_height"
}

# The plug-in's window: jalv's top-level window, titled after the plug-in.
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

# Sets the editor's x, y, width and height (the plug-in's own window, the innermost one in jalv's
# window) and the frame's outer frame_left, frame_top, frame_right and frame_bottom on the screen.
# Fails, with the reason in geometry_problem, while the windows cannot be read whole: the window
# manager may be mapping or reparenting them, jalv resizing them.
width= height= x= y= frame_left= frame_top= frame_right= frame_bottom= geometry_problem=
try_read_geometry() {
    local info tree inner extents value
    info=$(xwininfo -id "$window" 2> /dev/null) || { geometry_problem="xwininfo failed on the editor window"; return 1; }
    tree=$(xwininfo -id "$window" -tree 2> /dev/null) || { geometry_problem="xwininfo failed on the editor window"; return 1; }
    inner=$(grep -E '^\s+0x' <<< "$tree" | grep -v ' 1x1+' | tail -n 1)
    [ -n "$inner" ] || { geometry_problem="no plug-in window inside jalv's window"; return 1; }
    read -r width height x y <<< "$(grep -oE '[0-9]+x[0-9]+[+-]-?[0-9]+[+-]-?[0-9]+ +[+-]-?[0-9]+[+-]-?[0-9]+' <<< "$inner" \
        | awk '{ split($1, size, /[x+-]/); split($2, position, /[+]/); print size[1], size[2], position[2], position[3] }')"
    extents=($(xprop -id "$window" _NET_FRAME_EXTENTS 2> /dev/null | sed -n 's/.*= //p' | tr -d ','))
    [ ${#extents[@]} -eq 4 ] || extents=(0 0 0 0)
    local client_x client_y client_width client_height
    client_x=$(awk '/Absolute upper-left X:/ { print $NF }' <<< "$info")
    client_y=$(awk '/Absolute upper-left Y:/ { print $NF }' <<< "$info")
    client_width=$(awk '/Width:/ { print $NF }' <<< "$info")
    client_height=$(awk '/Height:/ { print $NF }' <<< "$info")
    # Arithmetic takes an empty or missing number for 0, and would go on with a wrong place.
    for value in "$width" "$height" "$x" "$y" "${extents[@]}" "$client_x" "$client_y" "$client_width" "$client_height"; do
        [[ $value =~ ^-?[0-9]+$ ]] || { geometry_problem="unreadable window geometry: $inner / $info"; return 1; }
    done
    frame_left=$((client_x - extents[0]))
    frame_top=$((client_y - extents[2]))
    frame_right=$((client_x + client_width + extents[1]))
    frame_bottom=$((client_y + client_height + extents[3]))
}

# read_geometry: try_read_geometry, waited for while the windows cannot be read.
read_geometry() {
    local deadline=$((SECONDS + settle_timeout))
    until try_read_geometry; do
        [ $SECONDS -lt $deadline ] || fail "$geometry_problem"
        sleep 0.2
    done
}

describe() {
    echo "editor ${width} x ${height} at ${x},${y}; window with frame ${frame_left},${frame_top} to ${frame_right},${frame_bottom}"
}

# wait_for_size WIDTH HEIGHT: true once the editor has that size.
wait_for_size() {
    local deadline=$((SECONDS + settle_timeout))
    while true; do
        try_read_geometry && [ "$width" = "$1" ] && [ "$height" = "$2" ] && return 0
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# expect_on_screen SHOWN_SCALE WHAT: the window with its frame, the scale button and the resize
# corner lie on the screen. The content is the largest logical size (1900 x 1200) at most, at
# the editor's top left; the button sits at its bottom right, the corner at the editor's.
expect_on_screen() {
    read_geometry
    local content_width content_height button_x button_y
    content_width=$(python3 -c "print(min($width, round(1900 * $1)))")
    content_height=$(python3 -c "print(min($height, round(1200 * $1)))")
    button_x=$(python3 -c "print(round($x + $content_width - 64 * $1))")
    button_y=$(python3 -c "print(round($y + $content_height - 25 * $1))")
    [ "$frame_left" -ge 0 ] && [ "$frame_top" -ge 0 ] && [ "$frame_right" -le "$screen_width" ] && [ "$frame_bottom" -le "$screen_height" ] \
        || fail "$2: the window leaves the ${screen_width} x ${screen_height} screen: $(describe)"
    [ "$button_x" -lt "$screen_width" ] && [ "$button_y" -lt "$screen_height" ] \
        || fail "$2: the scale button at ${button_x},${button_y} is off the screen: $(describe)"
    [ $((x + width)) -le "$screen_width" ] && [ $((y + height)) -le "$screen_height" ] \
        || fail "$2: the resize corner is off the screen: $(describe)"
}

expect_stored_size_unchanged() {
    local size
    size=$(stored_size)
    [ "$size" = "1360 x 820" ] || fail "$1: the stored logical size became $size, not 1360 x 820"
}

click_at() {
    xdotool mousemove --sync "$1" "$2" click 1
}

menu_index() {
    case $1 in
        75) echo 0 ;; 90) echo 1 ;; 100) echo 2 ;; 115) echo 3 ;;
        125) echo 4 ;; 150) echo 5 ;; 175) echo 6 ;; 200) echo 7 ;;
        *) fail "no preset $1" ;;
    esac
}

# choose_scale SHOWN_SCALE PERCENT...: opens the menu of the status bar's "UI" button and clicks
# the presets in turn; the last one must be taken, the ones before it refused (a disabled item
# keeps the menu open for the next click). The content, scaled by the scale shown, starts at the
# editor's top left with the button at its bottom right; the menu opens above the button, one
# 24-pixel item a preset. The choice shows in the settings a quarter second later; a click that
# came before the menu was up is tried again.
choose_scale() {
    local shown=$1
    shift
    local last=${*: -1}
    local wanted
    wanted=$(python3 -c "print(float($last) / 100)")
    local attempt
    for attempt in 1 2 3 4 5; do
        read_geometry
        local content_width content_height
        content_width=$(python3 -c "print(min($width, round(1900 * $shown)))")
        content_height=$(python3 -c "print(min($height, round(1200 * $shown)))")
        click_at "$(python3 -c "print(round($x + $content_width - 64 * $shown))")" \
                 "$(python3 -c "print(round($y + $content_height - 25 * $shown))")"
        sleep 1
        local percent
        for percent in "$@"; do
            click_at "$(python3 -c "print(round($x + $content_width - 69 * $shown))")" \
                     "$(python3 -c "print(round($y + $content_height - (58 + (7 - $(menu_index "$percent")) * 24) * $shown))")"
        done
        wait_for_setting scale "$wanted" && return 0
        step "choosing $* did not arrive at $last % (attempt $attempt); trying again"
        xdotool key --clearmodifiers Escape
    done
    fail "choosing $* from the scale menu did not leave the stored scale at $wanted (it is $(ui_setting scale))"
}

# wait_for_settled: the window keeps its place and size for half a second (or the time is up).
wait_for_settled() {
    local deadline=$((SECONDS + settle_timeout)) before=
    while true; do
        sleep 0.5
        if try_read_geometry; then
            [ "$(describe)" = "$before" ] && return 0
            before=$(describe)
        else
            before=
        fi
        [ $SECONDS -lt $deadline ] || return 0
    done
}

# try_scale PERCENT: chooses the preset, with another one clicked right after it: a preset whose
# smallest size (1160 x 700 logical pixels) has no room on the screen beside jalv's window and
# the window frame is disabled, keeps the menu open and lets the other be chosen; one with room is
# taken (the click after it lands in the editor). Which of the two happens must match the room
# the screen has. Sets shown to the scale the editor then shows.
shown=1
try_scale() {
    local percent=$1 scale chrome_width chrome_height fits
    scale=$(python3 -c "print(float($percent) / 100)")
    read_geometry
    chrome_width=$((frame_right - frame_left - width))
    chrome_height=$((frame_bottom - frame_top - height))
    fits=$(python3 -c "print(int(round(1160 * $scale) <= $screen_width - $chrome_width and round(700 * $scale) <= $screen_height - $chrome_height))")

    if [ "$fits" = 1 ]; then
        choose_scale "$shown" "$percent"
        shown=$scale
        wait_for_settled
        expect_on_screen "$shown" "at $percent %"
        step "  at $percent %: $(describe)"
    else
        # The preset clicked after it differs from the one shown, so that its arrival proves the refusal.
        local fallback=100
        [ "$shown" != 1 ] || fallback=90
        choose_scale "$shown" "$percent" "$fallback"
        shown=$(python3 -c "print(float($fallback) / 100)")
        wait_for_settled
        expect_on_screen "$shown" "$percent % refused"
        step "  $percent % refused: no room for 1160 x 700 x $scale beside $chrome_width x $chrome_height of window around the editor"
    fi

    expect_stored_size_unchanged "after $percent %"
}

open_first_instance() {
    start_jalv_gtk
    find_window
    wait_for_setting logicalWidth 1360 || fail "the editor did not store its size (settings: $(cat "$settings"))"
    wait_for_size 1360 820 || fail "the editor opened at ${width} x ${height}, not 1360 x 820"
    expect_on_screen 1 "opened"
}

# Back at 100 % (which jalv may show in the larger window it keeps), then a new instance: it
# opens at the stored size, within the screen.
expect_new_instance_within_screen() {
    if [ "$shown" != 1 ]; then
        choose_scale "$shown" 100
        shown=1
        wait_for_settled
        expect_on_screen 1 "back at 100 %"
    fi

    expect_stored_size_unchanged "before closing"
    stop_process "$jalv_pid"
    start_jalv_gtk
    find_window
    wait_for_size 1360 820 || fail "a new instance opened at ${width} x ${height}, not 1360 x 820"
    expect_on_screen 1 "a new instance"
    step "  a new instance opens at ${width} x ${height}, within the screen"
    stop_process "$jalv_pid"
}

step "1920 x 1080"
start_screen 1920 1080
open_first_instance

# jalv keeps its larger window at 75 %: the editor covers it and stores nothing of it, and 100 %
# comes back to 1360 x 820.
choose_scale 1 75
wait_for_settled
step "  at 75 %: $(describe)"
expect_stored_size_unchanged "at 75 %"
choose_scale 0.75 100
wait_for_size 1360 820 || fail "back at 100 % the editor is ${width} x ${height}, not 1360 x 820"
expect_stored_size_unchanged "back at 100 %"

for percent in 150 175 200; do
    try_scale "$percent"
done

expect_new_instance_within_screen
stop_screen

step "2560 x 1440"
start_screen 2560 1440
shown=1
open_first_instance

choose_scale 1 150
shown=1.5
wait_for_size 2040 1230 || fail "at 150 % the editor is ${width} x ${height}, not 2040 x 1230"
expect_on_screen 1.5 "at 150 %"
step "  at 150 %: $(describe)"
expect_stored_size_unchanged "at 150 %"

for percent in 175 200; do
    try_scale "$percent"
done

expect_new_instance_within_screen
stop_screen

echo "PASS"
