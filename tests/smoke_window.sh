#!/usr/bin/env bash
# Starts the real nuberan-writer on an X server, checks its window, saves a
# screenshot and closes it with "閉じる" through the close question (No, then Yes).
# Usage: smoke_window.sh NUBERAN-WRITER XSHOT SCREENSHOT.png
# Run inside xvfb-run; needs xwininfo and xdotool.
set -euo pipefail
writer=$1 xshot=$2 shot=$3
title='Grelvanwiki　シナリオ紹介テキスト作成ツール「ぬべらんライター」'
fail() { echo "smoke: $*" >&2; exit 1; }

# A settings file on the command line, so that the picture shows filled fields.
work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"
cp "$(dirname "$0")/../samples/kirishima.pxk" "$work/smoke settings.pxk"

"$writer" "$work/smoke settings.pxk" &
pid=$!

find_window() { xdotool search --name "^$title\$" 2>/dev/null | head -1; }
id=
for _ in $(seq 200); do
    id=$(find_window) && [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.05
done
[ -n "$id" ] || fail "no window titled \"$title\""

info=$(xwininfo -id "$id")
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
[ "$width" = 873 ] && [ "$height" = 692 ] || fail "client size ${width}x${height}, expected 873x692"
echo "smoke: window $id, client ${width}x${height}"

sleep 0.5 # let the first paint finish
mkdir -p "$(dirname "$shot")"
"$xshot" "$id" "$shot" || fail "could not save the screenshot"
echo "smoke: screenshot $shot"

question_box() {
    for _ in $(seq 100); do
        box=$(xdotool search --name '^ぬべらんライター$' 2>/dev/null | head -1) && [ -n "$box" ] &&
            { echo "$box"; return 0; }
        sleep 0.05
    done
    return 1
}

# "閉じる" asks first; Enter answers No, the default, and the window stays.
press_close() {
    xdotool mousemove --window "$id" 786 666 click 1
}
press_close
box=$(question_box) || fail "no close question"
xdotool windowfocus --sync "$box" key Return
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "Enter at the close question ended the program"
echo "smoke: Enter answered No; the window stays"

# Again: Shift+Tab moves to Yes, Enter presses it.
press_close
box=$(question_box) || fail "no close question"
xdotool windowfocus --sync "$box" key shift+Tab Return
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "Yes at the close question did not end the program"
wait "$pid" || fail "the program ended with status $?"
echo "smoke: Yes ended the program"
