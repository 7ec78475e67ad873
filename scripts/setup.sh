#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages the build
# and the headless runs need (only those missing), then configures and builds
# the project with the CMake preset named in $PRESET: "default" (Release, into
# build/) unless set, or "asan" (the sanitizers, into build-asan/).
set -euo pipefail

PACKAGES=(
    cmake g++ make
    qtbase5-dev qtdeclarative5-dev qtwebengine5-dev
    qml-module-qtwebengine qml-module-qtquick2 qml-module-qtquick-window2
    libgl1-mesa-dri
    xvfb xauth x11-utils xdotool imagemagick python3 python3-xlib
    fonts-wqy-zenhei
)

"$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh" "${PACKAGES[@]}"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${PRESET:-default}
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
