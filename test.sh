#!/usr/bin/env bash
# Builds the project and runs the whole test suite headless under Xvfb.
# PRESET=asan ./test.sh does the same in the sanitizer build, PRESET=dev in the
# developer build (assertions on, warnings are errors).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cd "$root"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --preset "${PRESET:-default}" "$@"
