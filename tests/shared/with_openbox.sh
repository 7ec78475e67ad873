#!/bin/sh
# with_openbox.sh PROGRAM [ARGUMENT...]: runs a test program on the current
# display under the openbox window manager, as on a user's desktop, and gives
# back its exit code. The window manager is started for it and ends with it.
set -u
check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'; }
before=$(check)
said=$(mktemp)
openbox --sm-disable >"$said" 2>&1 &
wm=$!
# Managing begins once the window manager has announced itself on the root
# window (one that ended before may have left its announcement there).
tries=0
until now=$(check) && [ "$now" != "$before" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "with_openbox.sh: openbox did not start:" >&2
        cat "$said" >&2
        kill "$wm" 2>/dev/null
        rm -f "$said"
        exit 1
    fi
    sleep 0.1
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$said"
exit $rc
