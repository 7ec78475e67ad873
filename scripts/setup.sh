#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages the build
# and the headless runs need (only those missing), then configures and builds
# the project in Release mode into build/.
set -euo pipefail

PACKAGES=(
    cmake g++ make
    qtbase5-dev qtdeclarative5-dev qtwebengine5-dev
    qml-module-qtwebengine qml-module-qtquick2 qml-module-qtquick-window2
    libgl1-mesa-dri
    xvfb xauth x11-utils xdotool imagemagick python3 python3-xlib
    fonts-wqy-zenhei
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)"
