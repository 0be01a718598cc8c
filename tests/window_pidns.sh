#!/usr/bin/env bash
# The window in a PID namespace of its own, as in a container or a sandboxed desktop app:
# typed into, killed (SIGKILL) and started again in a new namespace, it gets the process id
# that the killed one wrote into its lock, and must still offer what was typed.
# Usage: window_pidns.sh NUBERAN-WRITER XSHOT SCREENSHOT-FOLDER
# (inside xvfb-run; needs unshare, xdotool, xwininfo, iconv; exits 77 where a PID namespace
# cannot be made, which CTest counts as skipped)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
writer=$1 xshot=$2 shots=$3
mkdir -p "$shots"
screen() { "$xshot" "$(xwininfo -root | awk '/Window id/ {print $4}')" "$shots/$1" || fail "no $1"; }
folder=$XDG_DATA_HOME/nuberan-writer
isolated=(unshare --pid --fork --mount-proc)
# The window is the first process of its namespace, which takes no signal from outside but
# SIGKILL: the cleanup of xdesk.sh would leave it running.
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; cleanup' EXIT
if ! "${isolated[@]}" true 2>/dev/null; then
    say "skipped: this user may not make a PID namespace (unshare needs root here)"
    exit 77
fi

# start_isolated: the window in a new namespace; $writer_pid is the window's own process
# as this namespace sees it (unshare's child), so that the kill reaches the window.
start_isolated() {
    (cd "$work" && exec "${isolated[@]}" "$writer") &
    unshare_pid=$!
    pids+=("$unshare_pid")
    writer_pid=
    for _ in $(seq 100); do
        writer_pid=$(cat "/proc/$unshare_pid/task/$unshare_pid/children" 2>/dev/null | awk '{print $1}')
        [ -n "$writer_pid" ] && break
        sleep 0.05
    done
    [ -n "$writer_pid" ] || fail "unshare started no window"
    pids+=("$writer_pid")
}
# The process id the window wrote into its lock (the first line).
lock_pid() { head -n 1 "$folder"/*.lock 2>/dev/null | tr -d '\r'; }

start_isolated
form=$(find_window "$title") || fail "no window titled \"$title\""
sleep 0.3
click 620 132 # 概要
xdotool type --delay 20 'typed in a namespace'
sleep 2.5 # the recovery file follows within about two seconds
ls "$folder"/*.recovery >/dev/null 2>&1 || fail "no recovery file was kept"
first=$(lock_pid)
kill -KILL "$writer_pid"
wait "$unshare_pid" 2>/dev/null || true

start_isolated
box=$(find_window "$box_title") || fail "the window started again (lock of process $first) asked nothing"
second=$(lock_pid) # the killed window's lock, taken over by the new one
sleep 0.3
screen pidns-restore-question.png
say "the killed window's lock names process $first in its namespace; the question came"
xdotool windowfocus --sync "$box" key Return # Yes is the default
find_window "$title" >/dev/null || fail "no window after the question"
# Restored, the record is kept in the new window's own file at once, the old one removed.
files=("$folder"/*.recovery)
[ ${#files[@]} -eq 1 ] || fail "${#files[@]} recovery files after Yes, expected the new window's one"
iconv -f UTF-16LE -t UTF-8 "${files[0]}" | tr -d '\r' | grep -A1 -x '【概要】gaiyo' |
    grep -qx 'typed in a namespace' ||
    fail "the restored window does not hold what was typed"
say "after SIGKILL and a start in a new namespace (process $second again), Yes gave back the typing"
