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
click() { xdotool mousemove --sync --window "$form" "$1" "$2" click 1; }

# Shows a dialog or box, answers it with keys. dialog CAPTION KEY...
answer() {
    local caption=$1 id
    shift
    id=$(find_window "$caption") || fail "no window titled \"$caption\""
    xdotool windowfocus --sync "$id" key --delay 50 "$@"
    gone "$id" || fail "\"$caption\" stayed open after $*"
}
