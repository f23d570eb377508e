#!/bin/sh
# Runs a command in a private mount namespace whose /etc/resolv.conf names one loopback address,
# on which the command's tests start a name server that never answers
# (TESSARY_SILENT_NAME_SERVER). Needs root (CI runs as root); name lookups reach only this machine.
#   tests/support/with-silent-name-server.sh COMMAND [ARGUMENT...]
set -eu

if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1; then
    echo "with-silent-name-server: needs root and unshare; not run" >&2
    exit 77
fi

# A random loopback address, so runs side by side never share a server.
address="127.$(( $(od -An -N1 -tu1 /dev/urandom) % 200 + 20 )).$(( $(od -An -N1 -tu1 /dev/urandom) )).$(( $(od -An -N1 -tu1 /dev/urandom) % 250 + 2 ))"
resolv="$(mktemp)"
trap 'rm -f "$resolv"' EXIT
printf 'nameserver %s\n' "$address" > "$resolv"

TESSARY_SILENT_NAME_SERVER="$address" unshare -m sh -c '
    mount --make-rprivate / 2>/dev/null || true
    mount --bind "$0" /etc/resolv.conf
    exec "$@"' "$resolv" "$@"
