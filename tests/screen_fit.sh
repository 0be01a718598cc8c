#!/usr/bin/env bash
# Starts the real nuberan-writer under the openbox window manager at one QT_SCALE_FACTOR,
# checks that its frame and every button lie on the screen, saves a picture of the screen,
# then closes the window with "閉じる" and Yes.
# Usage: screen_fit.sh NUBERAN-WRITER XSHOT SCREENSHOT.png SCALE
# Run inside xvfb-run; needs openbox, xprop, xwininfo and xdotool.
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
xshot=$2 shot=$3 scale=$4
name="screen fit at $scale"

openbox --sm-disable --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
# Ready once it has announced itself and the area it leaves to windows.
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='
}
for _ in $(seq 100); do
    wm_ready && break
    sleep 0.05
done
wm_ready || fail "openbox did not start"
# The area the window manager leaves to windows: x, y, width, height of the first desktop.
read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)

QT_SCALE_FACTOR=$scale start_writer "$1"
id=$form

# The client's place and size, once the window has stopped moving after it was framed.
client() {
    xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
last= now=
for _ in $(seq 40); do
    sleep 0.25
    now="$(client) $(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)"
    [ "$now" = "$last" ] && grep -q '=' <<<"$now" && break
    last=$now
done
read -r cx cy cw ch < <(client)
read -r fl fr ft fb < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
fx=$((cx - fl)) fy=$((cy - ft)) fw=$((cw + fl + fr)) fh=$((ch + ft + fb))
say "work area ${ax},${ay} ${aw}x${ah}; frame ${fx},${fy} ${fw}x${fh};" \
    "client ${cx},${cy} ${cw}x${ch}; layout scale $(awk -v w="$cw" -v s="$scale" 'BEGIN { printf "%.4f", w / (s * 873) }')"

inside() { # X Y W H: inside the work area
    [ "$1" -ge "$ax" ] && [ "$2" -ge "$ay" ] && [ $(($1 + $3)) -le $((ax + aw)) ] &&
        [ $(($2 + $4)) -le $((ay + ah)) ]
}
inside "$fx" "$fy" "$fw" "$fh" || fail "the frame ${fx},${fy} ${fw}x${fh} leaves the work area"
# At scale 1 the window is exact to the pixel.
if [ "$scale" = 1 ]; then
    [ "$cw" = 873 ] && [ "$ch" = 692 ] || fail "client ${cw}x${ch}, expected 873x692"
fi

# The buttons in pixels of the layout at scale 1 (left, top, width, height); on the screen
# they are drawn at the client's scale.
buttons=(
    "参照 616 40 65 25" "設定保存 760 8 89 25" "設定読込 760 40 89 25" "旧作 72 552 41 25"
    "同盟 120 552 41 25" "テキスト作成 632 656 129 25" "閉じる 776 656 73 25"
)
for b in "${buttons[@]}"; do
    read -r name l t w h <<<"$b"
    read -r bx by bw bh < <(awk -v l="$l" -v t="$t" -v w="$w" -v h="$h" -v cx="$cx" -v cy="$cy" \
        -v cw="$cw" -v ch="$ch" 'BEGIN {
            kx = cw / 873; ky = ch / 692
            x = cx + int(l * kx); y = cy + int(t * ky)
            print x, y, int((l + w) * kx + 0.999) + cx - x, int((t + h) * ky + 0.999) + cy - y }')
    inside "$bx" "$by" "$bw" "$bh" || fail "\"$name\" at ${bx},${by} ${bw}x${bh} leaves the work area"
done
say "all ${#buttons[@]} buttons inside the work area"

sleep 0.5 # let the last paint finish
mkdir -p "$(dirname "$shot")"
"$xshot" "$(xwininfo -root | awk '/Window id:/ {print $4}')" "$shot" ||
    fail "could not save the screenshot"
say "screenshot $shot"

# "閉じる", where it is drawn, asks; Shift+Tab moves to Yes, Enter ends the program.
read -r mx my < <(awk -v cw="$cw" -v ch="$ch" 'BEGIN { print int(812 * cw / 873), int(668 * ch / 692) }')
yes_ends "$(ask_close "$mx" "$my")"
say "\"閉じる\" and Yes ended the program"
