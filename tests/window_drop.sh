#!/usr/bin/env bash
# One real drag, as a user makes it: from a second program (dragsource) onto the
# window, with Shift held, which proposes a move. The drop must come back as a copy
# (a file manager deletes the source of a move), and the window must read the file
# after the drop: the dropped scenario is broken, so its warning shows that it was read.
# A Qt source takes its answer from the last position reply and serves the data after
# the drop, so it stays a few seconds; whether the window holds a source until it has
# read the file (Explorer waits for the drop to return) is tested in tst_window.
# Usage: window_drop.sh NUBERAN-WRITER DRAGSOURCE XSHOT SCREENSHOT.png
# (inside xvfb-run; needs xdotool, xwininfo)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
dragsource=$2 xshot=$3 shot=$4

printf 'SHIRO\r\n' >"$work/broken.snr"
start_writer "$1"
"$dragsource" "$work/broken.snr" >"$work/source.out" &
source_pid=$!
pids+=("$source_pid")
source=$(find_window 'drag source') || fail "no drag source window"
sleep 0.2

# Press in the source, move in steps onto the window (between the fields), drop.
xdotool mousemove --sync --window "$source" 80 80 keydown shift mousedown 1
for step in "100 80" "150 90" "250 120"; do
    sleep 0.1
    read -r x y <<<"$step"
    xdotool mousemove --sync "$x" "$y"
done
for point in "300 300" "305 302" "310 305"; do
    sleep 0.1
    read -r x y <<<"$point"
    xdotool mousemove --sync --window "$form" "$x" "$y"
done
sleep 0.2
xdotool mouseup 1 keyup shift

for _ in $(seq 60); do
    grep -q '^action:' "$work/source.out" && break
    sleep 0.05
done
action=$(sed -n 's/^action: //p' "$work/source.out")
[ "$action" = copy ] || fail "the drop came back as \"${action:-nothing}\", not copy"
say "the drop with Shift held came back as a copy"
find_window "$box_title" >/dev/null || fail "no warning: the window did not read the dropped file"
say "the window read the dropped file and warns that it is broken"
mkdir -p "$(dirname "$shot")"
"$xshot" "$(xwininfo -root | awk '/Window id/ {print $4}')" "$shot" ||
    fail "could not save the screenshot"
answer "$box_title" Return
alive || fail "the program ended"
kill -0 "$source_pid" 2>/dev/null || fail "the source ended at once"
[ -f "$work/broken.snr" ] || fail "the dropped file is gone"
say "the warning closed; the window and the source still run, the file is in place"
