#!/usr/bin/env bash
# Starts the real nuberan-writer on an X server, checks its window, saves a
# screenshot and closes it with "閉じる" through the close question (No, then Yes).
# Usage: smoke_window.sh NUBERAN-WRITER XSHOT SCREENSHOT.png
# Run inside xvfb-run; needs xwininfo and xdotool.
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
xshot=$2 shot=$3

# A settings file on the command line, so that the picture shows filled fields.
cp "$(dirname "$0")/../samples/kirishima.pxk" "$work/smoke settings.pxk"
start_writer "$1" "$work/smoke settings.pxk"

info=$(xwininfo -id "$form")
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
[ "$width" = 873 ] && [ "$height" = 692 ] || fail "client size ${width}x${height}, expected 873x692"
say "window $form, client ${width}x${height}"

sleep 0.2 # let the first paint finish
mkdir -p "$(dirname "$shot")"
"$xshot" "$form" "$shot" || fail "could not save the screenshot"
say "screenshot $shot"

# "閉じる" asks first; Enter answers No, the default, and the window stays.
box=$(ask_close 786 666)
xdotool windowfocus --sync "$box" key Return
sleep 0.3
alive || fail "Enter at the close question ended the program"
say "Enter answered No; the window stays"

# Again: Shift+Tab moves to Yes, Enter presses it.
yes_ends "$(ask_close 786 666)"
say "Yes ended the program"
