#!/usr/bin/env bash
# Starts the real nuberan-writer under the openbox window manager at one QT_SCALE_FACTOR,
# checks that its frame lies centred on the screen or fills it, and every button on it,
# saves a picture of the screen, then closes the window with "閉じる" and Yes.
# With "late", openbox starts only after the window is shown, so that the frame comes
# after the window's first exposure, as it can on a busy machine.
# Usage: screen_fit.sh NUBERAN-WRITER XSHOT SCREENSHOT.png SCALE [late]
# Run inside xvfb-run; needs openbox, xprop, xwininfo and xdotool.
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
xshot=$2 shot=$3 scale=$4 late=${5:-}
name="screen fit at $scale${late:+ with a late frame}"

# A settings file on the command line, so that the picture shows the fields filled.
cp "$(dirname "$0")/../samples/kirishima.pxk" "$work/"
if [ -z "$late" ]; then
    start_openbox
    QT_SCALE_FACTOR=$scale start_writer "$1" kirishima.pxk
else
    QT_SCALE_FACTOR=$scale start_writer "$1" kirishima.pxk
    sleep 0.5 # shown, exposed and painted without a frame
    start_openbox
fi

# However busy the machine, the window must come to its place once it has a frame; and
# stay there.
for _ in $(seq 60); do
    framed && break
    sleep 0.25
done
sleep 0.5
measure "$form" || fail "openbox gave the window no frame"
say "work area ${ax},${ay} ${aw}x${ah}; frame ${fx},${fy} ${fw}x${fh};" \
    "client ${cx},${cy} ${cw}x${ch}; layout scale $(awk -v w="$cw" -v s="$scale" 'BEGIN { printf "%.4f", w / (s * 873) }')"
inside "$fx" "$fy" "$fw" "$fh" || fail "the frame ${fx},${fy} ${fw}x${fh} leaves the work area"
centred || fail "the frame ${fx},${fy} ${fw}x${fh} is not centred in the work area"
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
