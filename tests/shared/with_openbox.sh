#!/bin/sh
# with_openbox.sh PROGRAM [ARGUMENT...]: runs a test program on the current
# display under the openbox window manager, as on a user's desktop, and gives
# back its exit code. The window manager is started for it and ends with it.
set -u
check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'; }
said=$(mktemp)
# An X server resets when its last client leaves (the test before), and turns
# connections away meanwhile: a window manager that could not connect is
# started again.
starts=0
while :; do
    before=$(check)
    openbox --sm-disable >"$said" 2>&1 &
    wm=$!
    # Managing begins once the window manager has announced itself on the root
    # window (one that ended before may have left its announcement there).
    tries=0
    until now=$(check) && [ -n "$now" ] && [ "$now" != "$before" ]; do
        tries=$((tries + 1))
        kill -0 "$wm" 2>/dev/null || break
        [ "$tries" -gt 100 ] && break
        sleep 0.1
    done
    kill -0 "$wm" 2>/dev/null && [ "$tries" -le 100 ] && break
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    starts=$((starts + 1))
    if [ "$starts" -ge 5 ]; then
        echo "with_openbox.sh: openbox did not start:" >&2
        cat "$said" >&2
        rm -f "$said"
        exit 1
    fi
    sleep 0.2
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$said"
exit $rc
