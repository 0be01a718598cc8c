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
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# find_window CAPTION [TRIES]: the id of the window with exactly that caption.
find_window() {
    local id
    for _ in $(seq "${2:-200}"); do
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
    find_window "$box_title" 100 || fail "a click on \"閉じる\" at $1,$2 asked nothing"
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
