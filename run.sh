#!/usr/bin/env bash
# Builds the program (not the tests) and starts it with the given arguments.
# Without an X display it runs under Xvfb, saves a screenshot of the dialog to
# screenshot.png and closes.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" --program
exe="$root/build/app/VovovUvudi"

if [ -n "${DISPLAY:-}" ]; then
    exec "$exe" "$@"
fi

# Headless: a private Xvfb display, the program on it, a screenshot, a close.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$(mktemp -d)   # created 0700, as the toolkit wants it
fi
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$exe" "$@" &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^VovovUvudi$' | head -n 1 || true)
if [ -z "$window" ]; then
    echo "The window did not appear within 30 s." >&2
    kill "$app_pid" 2>/dev/null || true
    exit 1
fi
sleep 5   # let the page load and paint
# The dialog's area of the screen: its own window would leave out the page,
# which the engine draws into a window of its own.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$root/screenshot.png"
"$root/scripts/xclose.py" "$window"
status=0
timeout 20 tail --pid="$app_pid" -f /dev/null || { echo "The program did not exit; killing it." >&2; kill -9 "$app_pid"; }
wait "$app_pid" || status=$?
echo "Screenshot: $root/screenshot.png"
echo "Exit code: $status"
