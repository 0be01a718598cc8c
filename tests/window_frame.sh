#!/usr/bin/env bash
# The window follows its frame for as long as it lives, not only when it is first shown:
# a new frame (its extents set anew, as a window manager does when it changes the frame)
# fits the window again and centres it; once the user has moved the window, a new frame
# keeps it where the user put it, inside the screen.
# Usage: window_frame.sh NUBERAN-WRITER     (inside xvfb-run with a 1366x768 screen;
# needs openbox, xprop, xwininfo and xdotool)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"

start_openbox
start_writer "$1"
settle() { # CONDITION...: waits until it holds, however busy the machine
    for _ in $(seq 60); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}
settle framed || fail "the window did not come to the centre of the screen"
read -r x0 y0 <<<"$cx $cy"
say "centred: client ${cx},${cy} ${cw}x${ch}"

# A frame with a title bar 80 pixels high: 692 + 81 no longer fits in 768.
extents() { xprop -id "$form" -f _NET_FRAME_EXTENTS 32c -set _NET_FRAME_EXTENTS "$1"; }
extents "1, 1, 80, 1"
smaller() { framed && [ "$ft" = 80 ] && [ "$ch" -lt 692 ]; }
settle smaller || fail "a taller frame left the client ${cx},${cy} ${cw}x${ch} (frame ${fx},${fy} ${fw}x${fh})"
say "a taller frame: client ${cx},${cy} ${cw}x${ch}, frame ${fx},${fy} ${fw}x${fh}"
extents "1, 1, 20, 1"
again() { framed && [ "$ch" = 692 ] && [ "$cx" = "$x0" ] && [ "$cy" = "$y0" ]; }
settle again || fail "the frame as it was left the client at ${cx},${cy} ${cw}x${ch}"
say "the frame as it was: client ${cx},${cy} ${cw}x${ch} again"

# The user moves the window towards the top-left corner; a new frame keeps it there.
xdotool windowmove "$form" 100 60
moved() { measure "$form" && [ "$cx" -lt 200 ] && [ "$cy" -lt 100 ]; }
settle moved || fail "xdotool did not move the window (client at ${cx},${cy})"
read -r ux uy <<<"$cx $cy"
say "moved by the user: client ${ux},${uy}"
extents "1, 1, 80, 1"
kept() {
    measure "$form" && [ "$ft" = 80 ] && [ "$ch" -lt 692 ] && inside "$fx" "$fy" "$fw" "$fh"
}
settle kept || fail "after the user's move a taller frame left the client ${cx},${cy} ${cw}x${ch}"
[ "$cx" = "$ux" ] || fail "the window went from x = $ux to $cx after the user's move"
say "a taller frame after the user's move: client ${cx},${cy} ${cw}x${ch}, frame ${fx},${fy} ${fw}x${fh}"
