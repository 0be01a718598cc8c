#!/usr/bin/env bash
# The close knows what is unsaved, tried as a user would with real keys:
# 1. Typing in 備考, then 閉じる: the question asks to save first; Enter (保存) opens
#    設定保存, a typed name and Enter write the file, and the program ends only then,
#    leaving no recovery file.
# 2. A settings file loaded, typing after it, 閉じる, Escape (キャンセル): the window stays.
#    Ctrl+N empties the page; 閉じる then asks today's question, and Yes ends.
# Usage: window_close.sh NUBERAN-WRITER NUBERAN-CLI XSHOT SCREENSHOT-FOLDER
# (inside xvfb-run; needs xdotool, xwininfo)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
writer=$1 cli=$2 xshot=$3 shots=$4
mkdir -p "$shots"
screen() { "$xshot" "$(xwininfo -root | awk '/Window id/ {print $4}')" "$shots/$1" || fail "no $1"; }
unsaved='入力内容は設定ファイルに保存されていません。保存してから終了しますか？'

# 1. 保存 at the close.
start_writer "$writer"
click 620 476 # 備考
xdotool type --delay 20 'typed before closing'
box=$(ask_close 786 666)
sleep 0.3
screen close-unsaved-question.png
xdotool windowfocus --sync "$box" key Return # 保存 is the default
answer '保存するファイルを指定してください。' c l o s e d Return
alive || fail "the program ended before the settings file was written"
answer "$box_title" Return # 設定を保存しました。
for _ in $(seq 100); do
    alive || break
    sleep 0.05
done
alive && fail "the program did not end after 保存"
wait "$writer_pid" || fail "the program ended with status $?"
[ -f "$work/closed.pxk" ] || fail "保存 at the close wrote no settings file"
"$cli" --set 'biko=typed before closing' --save-settings "$work/expected.pxk"
cmp -s "$work/closed.pxk" "$work/expected.pxk" || fail "the settings file does not hold the typing"
if ls "$XDG_DATA_HOME"/nuberan-writer/*.recovery >/dev/null 2>&1; then
    fail "a recovery file stayed after 保存 at the close"
fi
say "保存 at the close wrote the typing to closed.pxk, then ended"

# 2. キャンセル keeps the window; after 新規 nothing is unsaved.
cp "$(dirname "$0")/../samples/kirishima.pxk" "$work/kirishima.pxk"
start_writer "$writer" "$work/kirishima.pxk"
click 620 476
xdotool type --delay 20 'typed and kept'
box=$(ask_close 786 666)
xdotool windowfocus --sync "$box" key Escape
gone "$box" || fail "Escape left the close question open"
sleep 0.3
alive || fail "Escape at the close question ended the program"
screen close-after-cancel.png
find_window "$title" >/dev/null || fail "the window is gone after キャンセル"
say "Escape (キャンセル) at the close question kept the window"
click 620 476
xdotool key ctrl+n
sleep 0.3
screen close-after-new-page.png
yes_ends "$(ask_close 786 666)"
say "after 新規, 閉じる asked the question of a saved page, and Yes ended"
