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
    openssl libnss3-tools
    fonts-wqy-zenhei
)

"$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh" "${PACKAGES[@]}"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)"
