#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages the build
# and the headless runs need (only those missing), then configures and builds
# the project with the CMake preset named in $PRESET: "default" (Release, into
# build/) unless set, "asan" (the sanitizers, into build-asan/) or "dev"
# (Debug, a wider warning set with -Werror, into build-dev/).
#   setup.sh            everything, for the test suite
#   setup.sh --program  only what the program needs, and only the program
set -euo pipefail

# Building the program, and running it headless as run.sh does. Configuring
# the tree takes the tests' targets too, and their QtTest private header
# (qtbase5-private-dev).
PROGRAM_PACKAGES=(
    cmake g++ make pkg-config libxcb1-dev
    qtbase5-dev qtbase5-private-dev qtdeclarative5-dev qtwebengine5-dev qttools5-dev qttools5-dev-tools
    qml-module-qtwebengine qml-module-qtquick2 qml-module-qtquick-window2
    libgl1-mesa-dri
    xvfb xauth x11-utils xdotool imagemagick python3 python3-xlib
    openssl libnss3-tools
    fonts-wqy-zenhei
)
# The tests besides: building and checking the Debian package, a window
# manager to run the program's window tests under, as on a user's desktop, and
# a Wayland compositor to run the program under, with and without its X server.
TEST_PACKAGES=(
    dpkg-dev file desktop-file-utils appstream
    openbox weston xwayland qtwayland5
)

packages=("${PROGRAM_PACKAGES[@]}")
target=all
if [ "${1:-}" = "--program" ]; then
    target=VovovUvudi
else
    packages+=("${TEST_PACKAGES[@]}")
fi
"$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh" "${packages[@]}"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${PRESET:-default}
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" --target "$target"
