#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source libcurl4-openssl-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxcb1-dev libxcb-xtest0-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    lv2-dev sordi lilv-utils jalv jackd2
    xvfb xauth x11-utils
    xclip xdotool wl-clipboard weston
    openbox qtractor python3 python3-pyqt5 python3-gi gir1.2-gtk-3.0
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
