#!/usr/bin/env bash
# Taps freshly opened editors as a user does, with plain xdotool, and counts the taps that act and
# the ones that are lost. Each host runs on an Xvfb of its own (1920 x 1080) under openbox, each
# editor with a HOME of its own:
#   vst3         the host harness with the VST3
#   lv2          the host harness with the LV2
#   jalv         jalv.gtk3 with the LV2, on a JACK dummy server of its own
#   ardour-vst3  Ardour 7 (Debian's) with the VST3, on its dummy backend, in a session of its own
#   ardour-lv2   the same with the LV2
# In Ardour the editor is opened by a double click on the plug-in in the mixer strip and closed
# with alt+F4 on the plug-in's window. ARDOUR_GUI chooses how an editor is fresh:
#   destroy  Ardour set to destroy a plug-in's editor when its window closes: each opening makes
#            a new editor, many in one Ardour run (the first-run card's answer is reset between)
#   default  Ardour's default settings, where only a session's first editor is new: a new HOME,
#            session and Ardour start for each editor
# Kinds of fresh editor, taken in turn:
#   card    the first-run card shows; "Continue" is clicked (mousemove and click in one xdotool
#           call), then the MIDI drag button is right-clicked and, once its menu shows, "Copy" is
#           clicked once ("click 1": press and release back to back). COPY_TAP=still moves onto
#           Copy, waits for its highlight and clicks; COPY_TAP=moving moves and clicks in one call.
#   menu    the first-run card is answered already; the first click into the editor is the
#           right-click on the MIDI button. Its menu must still show HOLD seconds after it (flow
#           "menu": "acted" when it did, "closed-by-itself" when it went meanwhile), then Copy is
#           tapped as above (flow "menu-copy").
#   rename  the first Section's tile is double-clicked and, once the field shows its name selected
#           and the plug-in's window has the X input focus, "x" is typed with no event after it;
#           Return then commits it and the plug-in's project must hold the name.
# Once a tap is sent, nothing here causes an X event until it has acted or LOST_AFTER seconds have
# passed: the checks read the plug-in's log, its settings file and the screen's pixels (GetImage
# from a helper compiled on the fly: asking for pixels reaches no other client). A tap that has not
# acted by then is lost; its screen is kept. When what it was meant for (the card, the menu, the
# field) has gone meanwhile, it was dismissed rather than held up; otherwise it is checked two
# seconds later that nothing, the screenshot included, let it act ("late" if something did), then
# the pointer moves by one pixel to see whether the next event lets it act. A right-click whose
# menu does not open, a menu that closes before Copy is tapped and a double-click whose field does
# not open or take the focus are counted apart, and an editor that does not come up is counted and
# opened again.
#
# usage: tools/fresh-editor-taps.sh BUILD_DIR [COUNT]     (COUNT fresh editors per host and kind; 30)
#   LOAD=1         keeps every core busy meanwhile (stress-ng --cpu $(nproc))
#   HOSTS="..."    the hosts to run, of: vst3 lv2 jalv ardour-vst3 ardour-lv2 (default the first three)
#   KINDS="..."    the kinds of editor, of: card menu rename (default card rename; card menu with an
#                  Ardour host, where rename needs ARDOUR_GUI=default: the new name stays in the session)
#   ARDOUR_GUI=... destroy (default) or default, as above
#   STEAL=1        (Ardour only) once a right-click's menu shows, the X input focus is moved to GTK's
#                  hidden focus window in the plug-in's top-level window, as GTK does when it handles
#                  the window manager's WM_TAKE_FOCUS after the plug-in took the focus on the press
#   HOLD=S         how long the menu kind's menu must stay (default 2 seconds)
#   COPY_TAP=...   still (default) or moving, as above
#   PARALLEL=1     runs the hosts side by side, each on its own display
#   OUT=DIR        where the results, notes and screenshots go (default: a new folder below /tmp)
#   LOST_AFTER=S   how long a tap may take before it counts as lost (default 10 seconds)
#
# Needs (Debian): xvfb openbox xdotool x11-utils python3 gcc libxcb1-dev, jalv jackd2 for jalv,
# ardour (7) for the Ardour hosts, stress-ng for LOAD=1, imagemagick to keep the screenshots as PNG
# (else they stay PPM). Each editor's times (Ardour's start, the editor's opening) go to timings.txt.

set -u

usage="usage: $0 BUILD_DIR [COUNT]"
build=$(readlink -f "${1:?$usage}")
count=${2:-30}
[[ $count =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
hosts=${HOSTS:-vst3 lv2 jalv}
with_ardour=0
[[ " $hosts " == *" ardour-"* ]] && with_ardour=1
if [ $with_ardour = 1 ]; then kinds=${KINDS:-card menu}; else kinds=${KINDS:-card rename}; fi
for kind in $kinds; do
    [[ $kind == card || $kind == menu || $kind == rename ]] || { echo "unknown kind: $kind (card, menu, rename)" >&2; exit 2; }
done
copy_tap=${COPY_TAP:-still}
[[ $copy_tap == still || $copy_tap == moving ]] || { echo "COPY_TAP is still or moving" >&2; exit 2; }
lost_after=${LOST_AFTER:-10}
hold=${HOLD:-2}
[[ $hold =~ ^[0-9]+$ ]] || { echo "HOLD is whole seconds" >&2; exit 2; }
ardour_gui=${ARDOUR_GUI:-destroy}
[[ $ardour_gui == destroy || $ardour_gui == default ]] || { echo "ARDOUR_GUI is destroy or default" >&2; exit 2; }
if [ $with_ardour = 1 ] && [ "$ardour_gui" = destroy ] && [[ " $kinds " == *" rename "* ]]; then
    echo "rename in Ardour needs ARDOUR_GUI=default: the new name stays in the session for the next editor" >&2
    exit 2
fi
steal=${STEAL:-0}
if [ "$steal" = 1 ]; then
    for host in $hosts; do
        [[ $host == ardour-* ]] || { echo "STEAL=1 moves the focus within Ardour's plug-in window: only for the Ardour hosts" >&2; exit 2; }
    done
fi
startup_timeout=60
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bridge="$here/../tests/integration/bridge-project.py"
uri=urn:halvern:tessary

harness="$build/tools/host/tessary-host"
vst3="$build/Tessary_artefacts/Release/VST3/Tessary.vst3"
lv2_folder="$build/Tessary_artefacts/Release/LV2"

# Where the editor draws things at its design size and scale 1.0, from its top-left corner.
continue_button=(887 494)
midi_button=(1217 159)
copy_item=(1240 187)
first_tile=(420 67)
# The top row of the plug-in's entry in Ardour's mixer strip (Ardour does not always keep its main
# window where instant.xml puts it, so the entry is looked for).
ardour_entry_top=763737

# The theme's colours as the screen shows them.
accent=8bd5ca             # the card's Continue button
menu_background=181825
menu_highlight=45475a
selection=56596e          # a text field's selected text, with the keyboard focus and without
selection_unfocused=494b5f

need=(Xvfb openbox xdotool xwininfo xprop python3 cc)
[ "${LOAD:-0}" = 1 ] && need+=(stress-ng)
[[ " $hosts " == *" jalv "* ]] && need+=(jalv.gtk3 jackd jack_lsp)
[ $with_ardour = 1 ] && need+=(ardour ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner)
for tool in "${need[@]}"; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
for host in $hosts; do
    case $host in
        vst3) [ -x "$harness" ] && [ -d "$vst3" ] || { echo "no host harness or VST3 in $build" >&2; exit 1; } ;;
        lv2) [ -x "$harness" ] && [ -f "$lv2_folder/Tessary.lv2/manifest.ttl" ] || { echo "no host harness or LV2 in $build" >&2; exit 1; } ;;
        jalv | ardour-lv2) [ -f "$lv2_folder/Tessary.lv2/manifest.ttl" ] || { echo "no LV2 in $build" >&2; exit 1; } ;;
        ardour-vst3) [ -d "$vst3" ] || { echo "no VST3 in $build" >&2; exit 1; } ;;
        *) echo "unknown host: $host (vst3, lv2, jalv, ardour-vst3, ardour-lv2)" >&2; exit 2 ;;
    esac
done

out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/fresh-editor-taps.XXXXXX")}
mkdir -p "$out" || exit 1
out=$(readlink -f "$out")
work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-editor-taps-work.XXXXXX") || exit 1

# The web services stay on this machine: a closed port.
export HALVERN_UPDATE_FEED_ORIGIN=http://127.0.0.1:9
export HALVERN_TELEMETRY_ORIGIN=http://127.0.0.1:9

# ---------------------------------------------------------------------------------------------
# Processes

. "$here/../tests/integration/stop-process.sh"

# Newest first.
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop_process "${pids[i]}" "${1:-50}"
    done
    pids=()
}

now_ms() {
    local now=${EPOCHREALTIME/[.,]/}
    echo $((now / 1000))
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds, for at most SECONDS.
wait_until() {
    local seconds=$1
    shift
    wait_until_ms $((seconds * 1000)) "$@"
}

wait_until_ms() {
    local deadline=$(($(now_ms) + $1))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt $deadline ] || return 1
        sleep 0.05
    done
}

# ---------------------------------------------------------------------------------------------
# The screen, read without disturbing anyone: GetImage on the root window makes no events.

cat > "$work/grab.c" << 'EOF'
/* grab ppm FILE [X Y W H]: the screen (or a part) as a PPM file.
   grab count X Y W H RRGGBB...: for each colour, how many pixels of the part show it (+-2).
   grab find X Y W H RRGGBB MIN MAX: the first row of the part with MIN to MAX pixels of the colour,
   as "X Y" of their middle; nothing when there is none. */
#include <xcb/xcb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main (int argc, char** argv)
{
    if (argc < 3) return 2;
    xcb_connection_t* c = xcb_connect (NULL, NULL);
    if (xcb_connection_has_error (c)) { fprintf (stderr, "no display\n"); return 1; }
    xcb_screen_t* screen = xcb_setup_roots_iterator (xcb_get_setup (c)).data;
    int ppm = strcmp (argv[1], "ppm") == 0, a = ppm ? 3 : 2;
    int x = 0, y = 0, w = screen->width_in_pixels, h = screen->height_in_pixels;
    if (argc >= a + 4) { x = atoi (argv[a]); y = atoi (argv[a + 1]); w = atoi (argv[a + 2]); h = atoi (argv[a + 3]); a += 4; }
    xcb_get_image_reply_t* image = xcb_get_image_reply (c, xcb_get_image (c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                                                          x, y, w, h, ~0u), NULL);
    if (image == NULL || screen->root_depth != 24) { fprintf (stderr, "no 24-bit image\n"); return 1; }
    const unsigned char* d = xcb_get_image_data (image);   /* B G R X */
#define MATCHES(i, v) (abs (d[(i) * 4 + 2] - (int) ((v) >> 16 & 255)) <= 2 && abs (d[(i) * 4 + 1] - (int) ((v) >> 8 & 255)) <= 2 \
                       && abs (d[(i) * 4] - (int) ((v) & 255)) <= 2)
    if (strcmp (argv[1], "find") == 0) {
        if (argc < a + 3) return 2;
        unsigned long v = strtoul (argv[a], NULL, 16);
        int least = atoi (argv[a + 1]), most = atoi (argv[a + 2]);
        for (int row = 0; row < h; ++row) {
            int n = 0, sum = 0;
            for (int col = 0; col < w; ++col)
                if (MATCHES (row * w + col, v)) { ++n; sum += col; }
            if (n >= least && n <= most) { printf ("%d %d\n", x + sum / n, y + row); break; }
        }
    } else if (ppm) {
        FILE* f = fopen (argv[2], "wb");
        if (f == NULL) return 1;
        fprintf (f, "P6\n%d %d\n255\n", w, h);
        for (int i = 0; i < w * h; ++i) { unsigned char rgb[3] = { d[i * 4 + 2], d[i * 4 + 1], d[i * 4] }; fwrite (rgb, 1, 3, f); }
        fclose (f);
    } else {
        for (; a < argc; ++a) {
            unsigned long v = strtoul (argv[a], NULL, 16);
            int n = 0;
            for (int i = 0; i < w * h; ++i)
                n += MATCHES (i, v);
            printf ("%d\n", n);
        }
    }
    free (image);
    xcb_disconnect (c);
    return 0;
}
EOF
cc -O2 -o "$work/grab" "$work/grab.c" -lxcb || { echo "cannot build the screen reader (Debian: gcc libxcb1-dev)" >&2; rm -rf "$work"; exit 1; }
grab="$work/grab"

# screen_pixels X Y W H COLOUR...: how many pixels of the screen's area show the colours, together.
screen_pixels() {
    "$grab" count "$@" | awk '{ n += $1 } END { print n + 0 }'
}

# pixels X Y W H COLOUR...: the same in the editor's area, from its corner.
pixels() {
    local x=$1 y=$2
    shift 2
    screen_pixels $((origin_x + x)) $((origin_y + y)) "$@"
}

# screenshot NAME: the whole screen into the results folder.
screenshot() {
    local ppm="$out/$1.ppm"
    "$grab" ppm "$ppm" || return 0
    if command -v convert > /dev/null && convert "$ppm" "$out/$1.png" 2> /dev/null; then
        rm -f "$ppm"
    fi
}

# ---------------------------------------------------------------------------------------------
# One host's display and its editors (run in a subshell of its own)

record() {
    echo "$host $1 $2 $editor" >> "$work/results"
}

start_display() {
    exec 5> "$lane/display"
    Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp > "$lane/xvfb.log" 2>&1 &
    pids+=("$!")
    exec 5>&-
    # Xvfb writes the display's number and a newline; the dot keeps the newline.
    local text complete=$'^([0-9]+)\n' deadline=$((SECONDS + startup_timeout))
    until text=$(cat "$lane/display" 2> /dev/null; echo .) && [[ ${text%.} =~ $complete ]]; do
        [ $SECONDS -lt $deadline ] || { echo "$host: Xvfb did not start" >&2; return 1; }
        sleep 0.1
    done
    export DISPLAY=":${BASH_REMATCH[1]}"

    openbox > "$lane/openbox.log" 2>&1 &
    pids+=("$!")
    deadline=$((SECONDS + startup_timeout))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; do
        [ $SECONDS -lt $deadline ] || { echo "$host: openbox did not start" >&2; return 1; }
        sleep 0.1
    done
}

start_jack() {
    export JACK_DEFAULT_SERVER="fresh-editor-taps-$$-$host"
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$lane/jackd.log" 2>&1 &
    pids+=("$!")
    local deadline=$((SECONDS + startup_timeout))
    until timeout 10 jack_lsp > /dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || { echo "$host: jackd did not start" >&2; return 1; }
        sleep 0.2
    done
}

# The plug-in's own window: unnamed, at the editor's design size, and the innermost such (the
# host's windows and the window manager's frame around it can have the same size).
plugin_window() {
    xwininfo -root -tree 2> /dev/null | awk '
        /\(has no name\): \(\)  1360x820/ { depth = match($0, /[^ ]/); if (depth >= deepest) { deepest = depth; w = $1 } }
        END { print w }'
}

no_plugin_window() {
    [ -z "$(plugin_window)" ]
}

# write_settings ANSWERED: the plug-in's settings with the first-run card answered, or none.
write_settings() {
    rm -f "$home/.config/HALVERN/Tessary/settings.json"
    mkdir -p "$home/.config/HALVERN/Tessary"
    [ "$1" = 1 ] && echo '{"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26","telemetry_enabled":false}}' \
        > "$home/.config/HALVERN/Tessary/settings.json"
    return 0
}

# open_editor ANSWERED: a fresh editor (in a new HOME, or in Ardour's run with its settings set
# anew) with the first-run card answered or not, shown and painted. Sets host_pid, home, log,
# window, origin_x and origin_y (and top_window, gtk_focus_window in Ardour).
open_editor() {
    local answered=$1 dir="$lane/editor"
    window=""

    # The last editor's windows are gone, and the pointer waits where no editor opens.
    wait_until 10 no_plugin_window || { setup_failed "a plug-in window stayed from the editor before"; return 1; }
    xdotool mousemove 1900 1060

    local started
    case $host in
        ardour-*)
            ardour_started_ms=-
            if [ "$ardour_gui" = default ] || ! ardour_running; then
                ardour_stop
                ardour_new_home || return 1
                write_settings "$answered"
                ardour_start || return 1
            else
                write_settings "$answered"
            fi
            wait_until 10 ardour_mixer_shows || { setup_failed "Ardour's mixer does not show"; return 1; }
            started=$(now_ms)
            xdotool mousemove "${ardour_mixer_entry[@]}" click --repeat 2 --delay 80 1 mousemove 1900 1060
            host_pid=$ardour_pid
            ;;
        *)
            rm -rf "$dir"
            home="$dir/home"
            log="$dir/host.log"
            mkdir -p "$dir/tmp"
            write_settings "$answered"
            started=$(now_ms)
            case $host in
                vst3) HOME="$home" TMPDIR="$dir/tmp" "$harness" -c "load vst3 \"$vst3\"; show-editor 600000 \"$dir/closing.png\"" > "$log" 2>&1 & ;;
                lv2) HOME="$home" TMPDIR="$dir/tmp" "$harness" -c "load lv2 $uri \"$lv2_folder\"; show-editor 600000 \"$dir/closing.png\"" > "$log" 2>&1 & ;;
                jalv) HOME="$home" TMPDIR="$dir/tmp" LV2_PATH="$lv2_folder:/usr/lib/lv2" jalv.gtk3 "$uri" > "$log" 2>&1 & ;;
            esac
            editor_pid=$!
            host_pid=$editor_pid
            pids+=("$editor_pid")
            ;;
    esac

    window=""
    local deadline=$((SECONDS + startup_timeout))
    until [ -n "$window" ]; do
        kill -0 "$host_pid" 2> /dev/null || { setup_failed "the host exited"; return 1; }
        [ $SECONDS -lt $deadline ] || { setup_failed "no plug-in window"; return 1; }
        sleep 0.2
        window=$(plugin_window)
    done

    # The bridge's answer also says that the editor's first paint is over.
    local names
    names=$(python3 "$bridge" "$home" "$startup_timeout" 2> /dev/null)
    [ "$names" = "Section 1" ] || { setup_failed "the bridge answered \"$names\""; return 1; }

    # Read again: the host's own windows of that size can come before the plug-in's.
    window=$(plugin_window)
    local info
    info=$(xwininfo -id "$window") || { setup_failed "xwininfo could not read the plug-in's window"; return 1; }
    origin_x=$(awk '/Absolute upper-left X/ { print $4 }' <<< "$info")
    origin_y=$(awk '/Absolute upper-left Y/ { print $4 }' <<< "$info")

    if [ "$answered" = 1 ]; then
        wait_until 30 tile_painted || { setup_failed "the editor did not paint its Sections"; return 1; }
    else
        wait_until 30 card_shows || { setup_failed "the first-run card did not show"; return 1; }
    fi
    echo "$host $editor $kind $ardour_started_ms $(($(now_ms) - started))" >> "$out/timings.txt"

    if [[ $host == ardour-* ]]; then
        top_window=$(ardour_top_window "$window")
        [ -n "$top_window" ] || { setup_failed "no top-level window named Tessary: above the plug-in's"; return 1; }
        gtk_focus_window=$(xwininfo -id "$top_window" -children 2> /dev/null | awk '/ 1x1\+-1\+-1 / { print $1; exit }')
        [ -n "$gtk_focus_window" ] || [ "$steal" != 1 ] || { setup_failed "no GTK focus window in $top_window"; return 1; }
    fi

    # A user looks before clicking.
    sleep 1
}

# close_editor [failed]: ends the editor's host; in Ardour with ARDOUR_GUI=destroy closes only the
# plug-in's window, unless the editor failed or does not close.
close_editor() {
    if [[ $host == ardour-* ]]; then
        if [ "$ardour_gui" = destroy ] && [ "${1:-}" != failed ] && ardour_running && [ -n "${top_window:-}" ]; then
            timeout 10 xdotool windowactivate --sync "$top_window" key alt+F4 > /dev/null 2>&1
            if wait_until 10 ardour_editor_closed; then
                top_window=""
                return 0
            fi
            note "the plug-in's window did not close; Ardour starts again"
        fi
        ardour_stop
        return 0
    fi
    [ -n "$editor_pid" ] || return 0
    stop_process "$editor_pid"
    forget_pid "$editor_pid"
    editor_pid=""
}

forget_pid() {
    local kept=() pid
    for pid in "${pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

# ---------------------------------------------------------------------------------------------
# Ardour: a HOME with its settings and a session holding the plug-in, made by ardour7-lua.

write_ardour_files() {
    mkdir -p "$work/ardour"
    # The dummy backend, started without the Audio/MIDI Setup dialog.
    cat > "$work/ardour/config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
    # The main window at the screen's top left, where the mixer entry's place holds.
    cat > "$work/ardour/instant.xml" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="760"/>
</instant>
EOF
    cat > "$work/ardour/ui_config-destroy" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="plugin-gui-behavior" value="PluginGUIDestroyAny"/>
  </UI>
</Ardour>
EOF
    # A session SESS_DIR with one MIDI track "Tessary" holding the plug-in as FORMAT (vst3, lv2).
    cat > "$work/ardour/session.lua" << 'EOF'
local dir, fmt = os.getenv("SESS_DIR"), os.getenv("FORMAT")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and not backend:isnil(), "no dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(48000)
backend:set_buffer_size(512)
assert(AudioEngine:start(false) == 0, "engine start failed")
Session = create_session(dir, dir:match("([^/]+)/*$"), 48000)
assert(Session, "create_session failed")
local info = fmt == "vst3"
  and ARDOUR.LuaAPI.new_plugin_info("ABCDEF019182FAEB486C767254737279", ARDOUR.PluginType.VST3)
  or ARDOUR.LuaAPI.new_plugin_info("urn:halvern:tessary", ARDOUR.PluginType.LV2)
assert(not info:isnil(), "no Tessary " .. fmt)
local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local tl = Session:new_midi_track(midi1, midi1, false, info, nil, nil, 1, "Tessary",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false)
assert(tl:size() == 1, "no track")
print("SESSION-OK", fmt, tl:front():nth_plugin(0):name())
Session:save_state("", false, false, false, false, false)
close_session()
EOF
}

# Ardour's environment, an array so that env (and in the end Ardour) keeps the process id.
ardour_environment() {
    ardour_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$ardour_dir/tmp"
        VST3_PATH="$(dirname "$vst3")" LV2_PATH="$lv2_folder:/usr/lib/lv2")
}

# A new HOME with Ardour's settings and the session. Sets ardour_dir, home, log.
ardour_new_home() {
    local format=${host#ardour-}
    ardour_runs=$((ardour_runs + 1))
    rm -rf "$lane"/ardour-*
    ardour_dir="$lane/ardour-$ardour_runs"
    home="$ardour_dir/home"
    log="$ardour_dir/ardour.log"
    local config="$home/.config/ardour7"
    mkdir -p "$config" "$ardour_dir/tmp"
    touch "$config/.a7"
    cp "$work/ardour/config" "$work/ardour/instant.xml" "$config/"
    [ "$ardour_gui" = destroy ] && cp "$work/ardour/ui_config-destroy" "$config/ui_config"
    ardour_environment
    if [ "$format" = vst3 ]; then
        "${ardour_env[@]}" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$vst3" > "$ardour_dir/scan.log" 2>&1
    fi
    "${ardour_env[@]}" SESS_DIR="$home/taps-$format" FORMAT="$format" ardour7-lua "$work/ardour/session.lua" > "$ardour_dir/session.log" 2>&1
    grep -q SESSION-OK "$ardour_dir/session.log" || { log="$ardour_dir/session.log"; setup_failed "ardour7-lua made no session"; return 1; }
    # Making the session ran the plug-in: its settings and bridge folder go.
    rm -rf "$home/.config/HALVERN"
}

# Ardour on the session, its mixer shown. Sets ardour_pid, ardour_started_ms.
ardour_start() {
    local format=${host#ardour-} started
    ardour_environment
    started=$(now_ms)
    "${ardour_env[@]}" ardour "$home/taps-$format" > "$log" 2>&1 &
    ardour_pid=$!
    pids+=("$ardour_pid")
    local main="" deadline=$((SECONDS + startup_timeout))
    until [ -n "$main" ]; do
        kill -0 "$ardour_pid" 2> /dev/null || { setup_failed "Ardour exited"; return 1; }
        [ $SECONDS -lt $deadline ] || { setup_failed "no Ardour main window"; return 1; }
        sleep 0.2
        main=$(xdotool search --name "^taps-$format - Ardour\$" 2> /dev/null | head -n 1)
    done
    for _ in 1 2 3 4 5; do
        timeout 10 xdotool windowactivate --sync "$main" key alt+m > /dev/null 2>&1
        wait_until 5 ardour_find_mixer_entry && break
    done
    ardour_mixer_shows || { setup_failed "Ardour's mixer does not show"; return 1; }
    ardour_started_ms=$(($(now_ms) - started))
}

ardour_running() {
    [ -n "${ardour_pid:-}" ] && kill -0 "$ardour_pid" 2> /dev/null
}

ardour_stop() {
    [ -n "${ardour_pid:-}" ] || return 0
    stop_process "$ardour_pid" 100
    forget_pid "$ardour_pid"
    ardour_pid=""
    top_window=""
    ardour_mixer_entry=()
}

# Sets ardour_mixer_entry, the middle of the plug-in's entry in the mixer strip.
ardour_find_mixer_entry() {
    local found
    found=$("$grab" find 0 0 1920 1080 $ardour_entry_top 80 110)
    [ -n "$found" ] || return 1
    ardour_mixer_entry=("${found% *}" $((${found#* } + 7)))
}

# The entry in its colours where it was found.
ardour_mixer_shows() {
    [ -n "${ardour_mixer_entry[*]:-}" ] \
        && [ "$(screen_pixels $((ardour_mixer_entry[0] - 40)) $((ardour_mixer_entry[1] - 7)) 80 14 $ardour_entry_top 743636 723535)" -ge 150 ]
}

ardour_editor_closed() {
    no_plugin_window && [ -z "$(xdotool search --name '^Tessary: ' 2> /dev/null)" ]
}

# ardour_top_window WINDOW: the ancestor of WINDOW named "Tessary: ...".
ardour_top_window() {
    local w=$1 info
    while [ -n "$w" ] && [ "$((w))" != 0 ]; do
        info=$(xwininfo -id "$w" -children 2> /dev/null) || return 0
        if grep -q "^xwininfo: Window id: $w \"Tessary: " <<< "$info"; then
            echo "$w"
            return 0
        fi
        w=$(awk '/Parent window id:/ { print $4; exit }' <<< "$info")
    done
}

note() {
    echo "$host editor $editor: $*" | tee -a "$out/notes.txt" >&2
}

setup_failed() {
    local state=""
    [ -n "${window:-}" ] && state=" (plug-in window $window: $(xwininfo -id "$window" 2> /dev/null | awk '/Map State|geometry/ { printf "%s ", $0 }'))"
    note "$1$state"
    record setup failed
    screenshot "$host-$editor-setup-${try:-1}"
    cp "$log" "$out/$host-$editor-setup-${try:-1}.log" 2> /dev/null
}

card_shows() { [ "$(pixels $((continue_button[0] - 37)) $((continue_button[1] - 8)) 70 16 $accent)" -ge 300 ]; }
card_gone() { [ "$(pixels $((continue_button[0] - 37)) $((continue_button[1] - 8)) 70 16 $accent)" -lt 20 ]; }
tile_painted() { [ "$(pixels $((first_tile[0] - 44)) $((first_tile[1] - 9)) 110 18 000000)" -eq 0 ]; }
welcome_answered() { grep -q welcome_version "$home/.config/HALVERN/Tessary/settings.json" 2> /dev/null; }
published() { [ "$(grep -c 'file published' "$log")" -gt "$published_before" ]; }
# The menu's rows right of their text: Copy and the row below it.
menu_open() { [ "$(pixels $((copy_item[0] + 60)) $((copy_item[1] - 7)) 30 36 $menu_background $menu_highlight)" -ge 900 ]; }
copy_highlighted() { [ "$(pixels $((copy_item[0] + 60)) $((copy_item[1] - 5)) 30 10 $menu_highlight)" -ge 250 ]; }
# The rename field with its text selected (in either of the field's selection colours); after
# the key, no selection left.
field_selected() { [ "$(pixels $((first_tile[0] - 44)) $((first_tile[1] - 9)) 110 18 $selection $selection_unfocused)" -ge 200 ]; }
key_arrived() { [ "$(pixels $((first_tile[0] - 44)) $((first_tile[1] - 9)) 110 18 $selection $selection_unfocused)" -lt 50 ]; }
# Keys go where the X input focus is.
plugin_has_focus() { [ "$(xdotool getwindowfocus -f 2> /dev/null)" = "$((window))" ]; }
focus_window() { printf 0x%x "$(xdotool getwindowfocus -f 2> /dev/null)"; }

# outcome_of_tap FLOW WAITING ACTED: the tap was just sent; waits for ACTED without causing events.
# Lost: the screen is kept; when what the tap was meant for (WAITING: the card, the menu, the
# field) has gone without it acting, the tap was dismissed rather than held up. Otherwise it is
# checked a moment later that nothing (the screenshot included) woke it, then the pointer moves
# by a pixel. Sets outcome.
outcome_of_tap() {
    local flow=$1 waiting=$2 acted=$3
    if wait_until "$lost_after" "$acted"; then
        outcome=acted
        return 0
    fi
    screenshot "$host-$editor-$flow-lost"
    cp "$log" "$out/$host-$editor-$flow-lost.log"
    if ! "$waiting"; then
        outcome=dismissed
    else
        sleep 2
        if "$acted"; then
            outcome=lost-late
        else
            xdotool mousemove_relative 1 0
            if wait_until "$lost_after" "$acted"; then
                outcome=lost-woken
            else
                outcome=lost-never
                screenshot "$host-$editor-$flow-lost-after-an-event"
            fi
        fi
    fi
    note "$flow lost ($outcome); the X input focus is on $(focus_window), the plug-in's window is $window"
}

# open_menu FLOW: right-clicks the MIDI button and waits for its menu without causing events; with
# STEAL=1 then moves the X input focus to GTK's focus window. Fails (and records it for FLOW) when
# the menu does not open. Sets clicked_at (and moved_at).
open_menu() {
    local flow=$1
    xdotool mousemove $((origin_x + midi_button[0])) $((origin_y + midi_button[1])) click 3
    clicked_at=$(now_ms)
    if ! wait_until "$lost_after" menu_open; then
        screenshot "$host-$editor-$flow-menu"
        xdotool mousemove_relative 1 0
        if wait_until "$lost_after" menu_open; then record "$flow" menu-opened-on-next-event; else record "$flow" menu-not-opened; fi
        return 1
    fi
    if [ "$steal" = 1 ]; then
        xdotool windowfocus "$gtk_focus_window"
        moved_at=$(now_ms)
        local now
        now=$(focus_window)
        [ "$((now))" = "$((gtk_focus_window))" ] || note "the X input focus is on $now right after it was moved to $gtk_focus_window"
    fi
    return 0
}

# tap_copy FLOW: taps Copy in the open menu as COPY_TAP says and records what came of it.
tap_copy() {
    local flow=$1
    published_before=$(grep -c 'file published' "$log")
    if [ "$copy_tap" = moving ]; then
        # Onto Copy and click in one call: the click comes while the menu still answers the move.
        sleep 0.5
        xdotool mousemove $((origin_x + copy_item[0])) $((origin_y + copy_item[1])) click 1
    else
        xdotool mousemove $((origin_x + copy_item[0])) $((origin_y + copy_item[1]))
        if ! wait_until "$lost_after" copy_highlighted; then
            screenshot "$host-$editor-$flow-highlight"
            if menu_open; then
                record "$flow" not-highlighted
            else
                cp "$log" "$out/$host-$editor-$flow-highlight.log"
                note "the menu closed before Copy was highlighted; the X input focus is on $(focus_window)"
                record "$flow" menu-closed-before-the-tap
            fi
            return 0
        fi
        sleep 0.3
        if ! menu_open; then
            screenshot "$host-$editor-$flow-menu-closed"
            cp "$log" "$out/$host-$editor-$flow-menu-closed.log"
            note "the menu closed before Copy was tapped; the X input focus is on $(focus_window)"
            record "$flow" menu-closed-before-the-tap
            return 0
        fi
        xdotool click 1
    fi
    outcome_of_tap "$flow" menu_open published
    record "$flow" "$outcome"
}

# The first-run card's Continue, then the MIDI button's Copy.
continue_then_copy() {
    open_editor 0 || { close_editor failed; return 1; }

    xdotool mousemove $((origin_x + continue_button[0])) $((origin_y + continue_button[1])) click 1
    outcome_of_tap continue card_shows welcome_answered
    record continue "$outcome"
    if [ "$outcome" = lost-never ] || ! wait_until 10 card_gone; then
        record copy skipped
        close_editor
        return 0
    fi
    sleep 0.5

    open_menu copy && tap_copy copy
    close_editor
}

menu_closed() { ! menu_open; }

# The right-click is the editor's first click; its menu must stay for HOLD seconds, watched without
# causing events, then Copy must act.
menu_then_copy() {
    open_editor 1 || { close_editor failed; return 1; }

    if ! open_menu menu; then
        record menu-copy skipped
        close_editor
        return 0
    fi
    local closed_after="" closed_at
    while wait_until_ms $((clicked_at + hold * 1000 - $(now_ms))) menu_closed; do
        closed_at=$(now_ms)
        # A repaint is not a close: the menu must stay away for a moment.
        if ! wait_until_ms 300 menu_open; then
            closed_after=$((closed_at - clicked_at))
            break
        fi
    done
    if [ -n "$closed_after" ]; then
        screenshot "$host-$editor-menu-closed"
        cp "$log" "$out/$host-$editor-menu-closed.log"
        note "the menu closed by itself about $closed_after ms after the right-click$([ "$steal" = 1 ] && echo " ($((closed_at - moved_at)) ms after the focus was moved)"); the X input focus is on $(focus_window) (the plug-in's window is $window$([ -n "${top_window:-}" ] && echo ", its top-level $top_window, GTK's focus window $gtk_focus_window"))"
        record menu closed-by-itself
        record menu-copy skipped
        close_editor
        return 0
    fi
    record menu acted
    tap_copy menu-copy
    close_editor
}

# A Section renamed by typing one key, with no event after it.
rename() {
    open_editor 1 || { close_editor failed; return 1; }

    xdotool mousemove $((origin_x + first_tile[0])) $((origin_y + first_tile[1])) click --repeat 2 --delay 80 1
    if ! wait_until "$lost_after" field_selected; then
        screenshot "$host-$editor-field"
        xdotool mousemove_relative 1 0
        if wait_until "$lost_after" field_selected; then record rename field-opened-on-next-event; else record rename field-not-opened; fi
        close_editor
        return 0
    fi
    if ! wait_until "$lost_after" plugin_has_focus; then
        screenshot "$host-$editor-focus"
        note "the rename field opened, but the X input focus is on $(focus_window), not on the plug-in's window $window"
        record rename field-without-focus
        close_editor
        return 0
    fi
    sleep 0.5

    xdotool type x
    outcome_of_tap rename field_selected key_arrived
    xdotool key Return
    local name
    name=$(python3 "$bridge" "$home" 10 2> /dev/null | head -n 1)
    if [ "$outcome" = acted ] && [ "$name" != x ]; then
        screenshot "$host-$editor-rename-name"
        name=${name:-nothing}
        outcome="acted-but-named-${name// /_}"
    fi
    record rename "$outcome"
    close_editor
}

run_host() {
    pids=()
    editor_pid=""
    ardour_pid=""
    ardour_runs=0
    ardour_started_ms=-
    ardour_mixer_entry=()
    top_window=""
    editor=0
    lane="$work/$host"
    mkdir -p "$lane"
    trap stop_all EXIT
    trap 'exit 1' TERM INT HUP

    start_display || { record display failed; exit 1; }
    if [ "$host" = jalv ]; then
        start_jack || { record jack failed; exit 1; }
    fi

    # An editor that did not come up is counted and opened again, a few times at most.
    local try flow
    for ((editor = 1; editor <= count; editor++)); do
        for kind in card menu rename; do
            [[ " $kinds " == *" $kind "* ]] || continue
            case $kind in card) flow=continue_then_copy ;; menu) flow=menu_then_copy ;; rename) flow=rename ;; esac
            for try in 1 2 3; do "$flow" && break; done
        done
    done
    ardour_stop
}

# ---------------------------------------------------------------------------------------------

pids=()
finish() {
    # A host ends its editors, display and servers when told to; give it time for that.
    stop_all 600
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' TERM INT HUP

load_pid=""
if [ "${LOAD:-0}" = 1 ]; then
    stress-ng --cpu "$(nproc)" --quiet > "$work/stress.log" 2>&1 &
    load_pid=$!
    pids+=("$load_pid")
fi

[ $with_ardour = 1 ] && write_ardour_files
touch "$work/results" "$out/timings.txt"
started=$SECONDS
echo "build $build: $count fresh editors per host and kind ($kinds), Copy tapped $copy_tap$([ -n "$load_pid" ] && echo ", stress-ng --cpu $(nproc) alongside")$([ "${PARALLEL:-0}" = 1 ] && echo ", hosts side by side")$([ $with_ardour = 1 ] && echo ", ARDOUR_GUI=$ardour_gui")$([ "$steal" = 1 ] && echo ", the focus moved to GTK's focus window after each right-click"); screenshots in $out" | tee "$out/settings.txt"
for host in $hosts; do
    (run_host) &
    pids+=("$!")
    [ "${PARALLEL:-0}" = 1 ] || wait "$!"
done
for pid in "${pids[@]}"; do
    [ "$pid" = "$load_pid" ] || wait "$pid"
done
stop_all

cp "$work/results" "$out/results.txt"
echo "done in $((SECONDS - started)) s"
# One line per host and flow; lost taps are split by what happened after the bound.
awk -v hosts="$hosts" '
    { total[$1, $2]++; n[$1, $2, $3]++; if ($3 != "acted" && $3 !~ /^lost-/) others[$1, $2] = others[$1, $2] " " $3 }
    END {
        printf "%-11s %-9s %7s %6s %5s   %s\n", "host", "flow", "editors", "acted", "lost",
               "(lost: acted on the next event / never / later without an event)  other outcomes"
        split(hosts, host, " "); split("continue copy menu menu-copy rename setup display jack", flow, " ")
        for (h = 1; h in host; ++h)
            for (f = 1; f in flow; ++f) {
                k = host[h] SUBSEP flow[f]
                if (!(k in total)) continue
                lost = n[k, "lost-woken"] + n[k, "lost-never"] + n[k, "lost-late"]
                rest = ""; split(others[k], seen, " ")
                for (o in seen) if (!((k, seen[o]) in done)) { done[k, seen[o]] = 1; rest = rest " " seen[o] "=" n[k, seen[o]] }
                printf "%-11s %-9s %7d %6d %5d   (%d / %d / %d)%s\n", host[h], flow[f], total[k], n[k, "acted"], lost,
                       n[k, "lost-woken"], n[k, "lost-never"], n[k, "lost-late"], rest
            }
    }' "$out/results.txt" | tee "$out/summary.txt"
# How long editors took to show (and Ardour to start), per host: median and longest.
median_and_longest() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "median %d ms, longest %d ms", v[int((NR + 1) / 2)], v[NR] }'
}
for host in $hosts; do
    shown=$(awk -v h="$host" '$1 == h { print $5 }' "$out/timings.txt" | median_and_longest)
    [ -n "$shown" ] || continue
    started_in=$(awk -v h="$host" '$1 == h && $4 != "-" { print $4 }' "$out/timings.txt" | median_and_longest)
    printf "%-11s editor shown: %s%s\n" "$host" "$shown" "${started_in:+; Ardour started: $started_in}"
done | tee -a "$out/summary.txt"
