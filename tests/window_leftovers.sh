#!/usr/bin/env bash
# The input of two windows that were killed, tried as an author meets it on a desktop:
# 1. Two windows typed in, both killed (SIGKILL); the next start lists both, newest
#    first, in one question; the older is picked with the keys and restored, the newer
#    is kept aside as a dated text file, not deleted.
# 2. The restoring window is killed too: the next start offers its input (the older
#    typing) again; No keeps that aside as well. Nothing typed is gone from the disk.
# 3. The newer window's kept-aside file dragged onto the window from another program
#    brings every field back.
# Usage: window_leftovers.sh NUBERAN-WRITER DRAGSOURCE XSHOT SCREENSHOT-FOLDER
# (inside xvfb-run; needs xdotool, xwininfo, openbox, iconv)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
writer=$1 dragsource=$2 xshot=$3 shots=$4
mkdir -p "$shots"
data="$XDG_DATA_HOME/nuberan-writer"
screen() { "$xshot" "$(xwininfo -root | awk '/Window id/ {print $4}')" "$shots/$1" || fail "no $1"; }
# holds FILE TEXT: the recovery or kept-aside FILE (UTF-16) holds TEXT.
holds() { iconv -f UTF-16LE -t UTF-8 "$1" | grep -q -F "$2"; }
# The file of $data (matching GLOB) that holds TEXT, if any.
holding() {
    local f
    for f in "$data"/$1; do
        [ -f "$f" ] && holds "$f" "$2" && { echo "$f"; return 0; }
    done
    return 1
}
# A window of the process PID, as start_writer's but told apart from the other one.
start_second() {
    (cd "$work" && exec "$writer") &
    writer_pid=$!
    pids+=("$writer_pid")
    form=
    for _ in $(seq 400); do
        form=$(xdotool search --all --onlyvisible --pid "$writer_pid" --name "^$title\$" \
            2>/dev/null | head -1 || true)
        [ -n "$form" ] && break
        sleep 0.05
    done
    [ -n "$form" ] || fail "no second window"
    sleep 0.3
}
kill_writer() {
    kill -KILL "$1"
    wait "$1" 2>/dev/null || true
}
older='the island war, typed first'
newer='the mountain pass, typed later'

start_openbox
# 1. Two windows, both killed.
start_writer "$writer"
first=$writer_pid
click 620 132 # 概要
xdotool type --delay 20 "$older"
sleep 2.5 # the recovery file follows within about two seconds
start_second
second=$writer_pid
click 620 132
xdotool type --delay 20 "$newer"
sleep 2.5
kill_writer "$first"
kill_writer "$second"
holding '*.recovery' "$older" >/dev/null || fail "the first window kept no recovery file"
holding '*.recovery' "$newer" >/dev/null || fail "the second window kept no recovery file"

(cd "$work" && exec "$writer") &
writer_pid=$!
pids+=("$writer_pid")
box=$(find_window "$box_title") || fail "the restarted window asked nothing"
sleep 0.5
screen leftovers-question.png
# The list has the focus, the newest first: Down picks the older, Enter restores it.
xdotool windowfocus --sync "$box" key Down Return
form=$(find_window "$title") || fail "no window after the question"
sleep 2.5 # the restored input goes into the window's own file first
screen leftovers-restored.png
aside=$(holding 'not-restored-*.txt' "$newer") || fail "the newer input was not kept aside"
holding '*.recovery' "$older" >/dev/null || fail "the restored input is in no recovery file"
holding '*.recovery' "$newer" >/dev/null && fail "the newer input is still offered"
say "two leftovers in one list; the older restored, the newer kept aside as $(basename "$aside")"

# 2. Killed again: the restored typing is offered again; No keeps it aside.
kill_writer "$writer_pid"
(cd "$work" && exec "$writer") &
writer_pid=$!
pids+=("$writer_pid")
box=$(find_window "$box_title") || fail "the restored typing was not offered after a second kill"
sleep 0.3
xdotool windowfocus --sync "$box" key Escape
form=$(find_window "$title") || fail "no window after No"
holding 'not-restored-*.txt' "$older" >/dev/null || fail "No did not keep the older input aside"
holding 'not-restored-*.txt' "$newer" >/dev/null || fail "the newer kept-aside file is gone"
say "killed after restoring, the next start offered the typing again; No kept it aside"

# 3. A kept-aside file dropped on the window brings every field back.
drag_file "$dragsource" "$aside" 300 300
sleep 0.5
screen leftovers-aside-loaded.png
alive || fail "the window ended after the drop of a kept-aside file"
find_window "$box_title" 5 >/dev/null && fail "the drop of a kept-aside file showed a box"
sleep 2.5
holding '*.recovery' "$newer" >/dev/null || fail "the dropped kept-aside file did not restore 概要"
say "the kept-aside file dropped on the window restored its input"
