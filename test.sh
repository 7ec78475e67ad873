#!/usr/bin/env bash
# Builds the project and runs the whole test suite headless under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cd "$root/build"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --timeout 600 "$@"
