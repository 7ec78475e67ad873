#!/usr/bin/env bash
# Benchmarks the program against its floor, the same dialog without a browser
# (bare_dialog), and against Debian's `chromium --app` on two local pages, all
# under one private Xvfb display with the openbox window manager.
#   bench/run.sh [--runs N] [--warmup N] [--idle S] [--pages tiny,heavy]
# Or measures the program alone under a flood of pop-ups (flood.py):
#   bench/run.sh --flood [--counts 10,100,1000] [--runs N]
# Or video playback in the program and chromium (playback.py):
#   bench/run.sh --playback [--clips h264,vp9] [--runs N] [--seconds S]
# Both programs are built by scripts/setup.sh into build/, unless VOVOVUVUDI
# (and BARE_DIALOG) name executables to measure instead. Results go to bench/out/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# openbox answers no close request itself; it is here so that both subjects'
# windows are managed (framed, placed, listed) the same way.
PACKAGES=(chromium xvfb xauth x11-utils openbox libgl1-mesa-dri python3 python3-xlib ffmpeg)
"$root/scripts/ensure-packages.sh" "${PACKAGES[@]}"

if [ -n "${VOVOVUVUDI:-}" ]; then
    exe=$VOVOVUVUDI
else
    "$root/scripts/setup.sh" --program
    cmake --build "$root/build" -j"$(nproc)" --target bare_dialog
    exe="$root/build/app/VovovUvudi"
fi
bare=${BARE_DIALOG:-$root/build/bench/bare_dialog}
for program in "$exe" "$bare"; do
    if [ ! -x "$program" ]; then
        echo "No executable at $program" >&2
        exit 1
    fi
done

mkdir -p "$here/out"
for n in $(seq 150 250); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp >"$here/out/xvfb.log" 2>&1 &
xvfb_pid=$!
wm_pid=
cleanup() {
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }

openbox --sm-disable >"$here/out/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "openbox did not start" >&2; exit 1; }

# Debian's own Python: python3-xlib is installed for it.
if [ "${1:-}" = "--flood" ]; then
    shift
    /usr/bin/python3 "$here/flood.py" --program "$exe" "$@"
elif [ "${1:-}" = "--playback" ]; then
    shift
    /usr/bin/python3 "$here/playback.py" --program "$exe" "$@"
else
    /usr/bin/python3 "$here/bench.py" --program "$exe" --bare "$bare" "$@"
fi
