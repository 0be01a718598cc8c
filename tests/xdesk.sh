# Helpers for the window's tests on a real X server, sourced by the window_*.sh scripts.
# They start the real nuberan-writer, find its windows by caption and drive them with
# xdotool. Every script runs inside its own xvfb-run, so no other program owns the
# clipboard or the primary selection.

title='Grelvanwiki　シナリオ紹介テキスト作成ツール「ぬべらんライター」'
box_title='ぬべらんライター'
name=$(basename "$0" .sh)
fail() {
    echo "$name: $*" >&2
    exit 1
}
say() { echo "$name: $*"; }

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work"
# The window's recovery files go to a data folder of this test's own: a window the test
# ends by a signal leaves one, which would be offered to the next test's window.
export XDG_DATA_HOME="$work/data"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# find_window CAPTION [TRIES]: the id of the window with exactly that caption.
find_window() {
    local id
    for _ in $(seq "${2:-400}"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

# gone WINDOW-ID: waits until the window is unmapped or destroyed.
gone() {
    for _ in $(seq 100); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.05
    done
    return 1
}

# start_writer WRITER [ARG...]: starts the program in $work; sets $writer_pid and $form.
start_writer() {
    (cd "$work" && exec "$@") &
    writer_pid=$!
    pids+=("$writer_pid")
    form=$(find_window "$title") || fail "no window titled \"$title\""
    sleep 0.3 # the first paint
}

alive() { kill -0 "$writer_pid" 2>/dev/null; }

# click X Y: a left click at a point of Form1's client area, in pixels.
# No --sync: it waits for a motion, and a click where the pointer already is makes none.
click() { xdotool mousemove --window "$form" "$1" "$2" click 1; }

# Shows a dialog or box, answers it with keys. dialog CAPTION KEY...
answer() {
    local caption=$1 id
    shift
    id=$(find_window "$caption") || fail "no window titled \"$caption\""
    xdotool windowfocus --sync "$id" key --delay 50 "$@"
    gone "$id" || fail "\"$caption\" stayed open after $*"
}

# ask_close X Y: clicks "閉じる" at a point of the client area; the question box's id.
ask_close() {
    click "$1" "$2"
    find_window "$box_title" || fail "a click on \"閉じる\" at $1,$2 asked nothing"
}

# yes_ends BOX: Shift+Tab moves to Yes, Enter presses it; the program ends with status 0.
yes_ends() {
    xdotool windowfocus --sync "$1" key shift+Tab Return
    for _ in $(seq 100); do
        alive || break
        sleep 0.05
    done
    alive && fail "Yes at the close question did not end the program"
    wait "$writer_pid" || fail "the program ended with status $?"
}

# drag_file DRAGSOURCE FILE X Y: drags FILE from a second program onto the point X Y of
# Form1's client area, as from a file manager, and waits until the drop is answered.
drag_file() {
    local out="$work/drag-$RANDOM.out" source source_pid a b
    "$1" "$2" >"$out" &
    source_pid=$!
    pids+=("$source_pid")
    source=$(find_window 'drag source') || fail "no drag source window"
    sleep 0.2
    xdotool mousemove --sync --window "$source" 80 80 mousedown 1
    for step in "100 80" "150 90" "250 120"; do
        sleep 0.1
        read -r a b <<<"$step"
        xdotool mousemove --sync "$a" "$b"
    done
    for d in 0 3 6; do
        sleep 0.1
        xdotool mousemove --sync --window "$form" $(($3 + d)) $(($4 + d))
    done
    sleep 0.2
    xdotool mouseup 1
    for _ in $(seq 60); do
        grep -q '^action:' "$out" && break
        sleep 0.05
    done
    grep -q '^action: copy' "$out" || fail "the drop of $2 was not taken"
    # The window asks the source for the list after the drop: the source stays a while.
    sleep 1
    kill "$source_pid" 2>/dev/null || true
}

# start_openbox: the openbox window manager, ready once it has announced itself and the
# area it leaves to windows; sets $ax $ay $aw $ah to that area of the first desktop.
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='
}
start_openbox() {
    # Openbox's defaults, from a configuration that holds nothing: an empty file would
    # be a syntax error that openbox shows in a box over the window.
    echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$work/openbox.xml"
    openbox --sm-disable --config-file "$work/openbox.xml" >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 400); do # a busy machine can take seconds
        wm_ready && break
        sleep 0.05
    done
    wm_ready || fail "openbox did not start: $(cat "$work/openbox.log")"
    read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
}

# measure WINDOW-ID: the client's place and size (cx cy cw ch), the frame's extents
# (fl fr ft fb) and the frame's place and size from them (fx fy fw fh); fails while
# the window has no frame.
measure() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) && grep -q '=' <<<"$extents" ||
        return 1
    read -r fl fr ft fb < <(sed 's/.*= //; s/,//g' <<<"$extents")
    read -r cx cy cw ch < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /^ *Width:/ {w=$2} /^ *Height:/ {h=$2}
        END {print x, y, w, h}')
    fx=$((cx - fl)) fy=$((cy - ft)) fw=$((cw + fl + fr)) fh=$((ch + ft + fb))
}
inside() { # X Y W H: inside the work area
    [ "$1" -ge "$ax" ] && [ "$2" -ge "$ay" ] && [ $(($1 + $3)) -le $((ax + aw)) ] &&
        [ $(($2 + $4)) -le $((ay + ah)) ]
}
# The frame centred in the work area (openbox leaves all of the screen to windows), to
# the pixel that the rounding of device-independent pixels allows.
near() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }
centred() { near "$fx" $((ax + (aw - fw) / 2)) && near "$fy" $((ay + (ah - fh) / 2)); }
framed() { measure "$form" && inside "$fx" "$fy" "$fw" "$fh" && centred; }
