#!/usr/bin/env bash
# With nothing owning the clipboard or the primary selection (a fresh X server), a
# paste in each multi-line field (Ctrl+V, Shift+Insert, a middle click) leaves the
# window running: Qt 6.4 hands the paste an empty source there.
# Usage: window_clipboard.sh NUBERAN-WRITER      (inside xvfb-run; needs xdotool, xwininfo)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"

start_writer "$1"
xdotool windowfocus --sync "$form"
# The centres of 概要, あらすじ and 備考.
for field in "概要 620 132" "あらすじ 620 312" "備考 620 476"; do
    read -r caption x y <<<"$field"
    click "$x" "$y"
    for input in "key ctrl+v" "key shift+Insert" "click 2"; do
        # shellcheck disable=SC2086
        xdotool $input
        sleep 0.2
        alive || fail "$input in $caption ended the program"
    done
    say "$caption: Ctrl+V, Shift+Insert and a middle click; the window stays"
done
find_window "$title" 20 >/dev/null || fail "the window is gone"
