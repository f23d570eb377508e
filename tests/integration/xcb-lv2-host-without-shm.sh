#!/bin/sh
# Runs a command on an X server of its own that offers no MIT-SHM. The framework puts its pictures
# on the screen through shared memory when it can, and the server answers each with an event when
# it gets to it; a host that idles inside a resize request nests one level more whenever such an
# answer lands during that idle, by the clock. With plain images the framework's own nesting stays
# the same from run to run, and what the kit adds shows. Skips (status 77) without xvfb-run.
#
# usage: xcb-lv2-host-without-shm.sh COMMAND [ARGUMENT...]
set -eu

if ! command -v xvfb-run > /dev/null 2>&1 || ! command -v Xvfb > /dev/null 2>&1; then
    echo "SKIP: xvfb-run is not installed (Debian: xvfb)"
    exit 77
fi

exec xvfb-run -a -s "-screen 0 1920x1080x24 -extension MIT-SHM" "$@"
