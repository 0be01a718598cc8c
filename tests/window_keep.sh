#!/usr/bin/env bash
# What the author typed survives, tried as a user would with real keys and real drags:
# 1. 参照, typing in 概要, a settings file dropped by mistake, Ctrl+Z in 作者名: the
#    window is back as before the drop, and 設定保存 (Enter, Enter) saves exactly that
#    under the scenario's own name.
# 2. More typing, then the program killed (SIGKILL) and started again: Yes at its
#    question gives every field back as typed; a normal close leaves nothing to recover.
# 3. 参照 picks one scenario, another is dropped: 設定保存 proposes the dropped one's
#    name in its folder, and Enter, Enter leaves the first one's settings as they were.
# 4. A scenario a modern editor saved as UTF-8 is read, and the window says so.
# Usage: window_keep.sh NUBERAN-WRITER NUBERAN-CLI DRAGSOURCE XSHOT SCREENSHOT-FOLDER
# (inside xvfb-run; needs xdotool, xwininfo, iconv)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
writer=$1 cli=$2 dragsource=$3 xshot=$4 shots=$5
mkdir -p "$shots"
screen() { "$xshot" "$(xwininfo -root | awk '/Window id/ {print $4}')" "$shots/$1" || fail "no $1"; }
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

sjis $'Title:信濃三国志\r\nStartYear:1553\r\nStartMonth:8\r\nOpening {\r\n川中島で二人が相まみえる。\r\n}\r\n' \
    >"$work/shinano.snr"
"$cli" --set sinario_name=別のシナリオ --set sakusya_name=別の作者 --set biko=別の備考 \
    --save-settings "$work/other.pxk"
cp "$work/other.pxk" "$work/other-original.pxk"

# 1. A wrong drop, undone.
start_writer "$writer"
click 648 52 # 参照
answer 'Grelvanシナリオファイルを選択してください。' s h i n a n o period s n r Return
click 620 132 # 概要
xdotool type --delay 20 'typed overview'
drag_file "$dragsource" "$work/other.pxk" 300 300
screen keep-after-wrong-drop.png
click 244 179 # 作者名, which holds nothing of its own to undo
xdotool key ctrl+z
sleep 0.2
screen keep-after-undo.png
click 804 20 # 設定保存: Enter takes the proposed name, Enter again closes "saved"
answer '保存するファイルを指定してください。' Return
answer "$box_title" Return
"$cli" --scenario "$work/shinano.snr" --set 'gaiyo=typed overview' \
    --save-settings "$work/expected.pxk"
[ -f "$work/shinano.pxk" ] || fail "設定保存 did not propose shinano.pxk after the undo"
cmp -s "$work/shinano.pxk" "$work/expected.pxk" || fail "the saved settings are not the state before the drop"
cmp -s "$work/other.pxk" "$work/other-original.pxk" || fail "the dropped settings file changed"
say "Ctrl+Z after the wrong drop gave back the state before it; 設定保存 wrote exactly that"

# 2. Killed after more typing, started again, Yes.
click 620 476 # 備考
xdotool type --delay 20 'typed after saving'
sleep 2.5 # the recovery file follows within about two seconds
kill -KILL "$writer_pid"
wait "$writer_pid" 2>/dev/null || true
ls "$XDG_DATA_HOME"/nuberan-writer/*.recovery >/dev/null 2>&1 || fail "no recovery file was kept"
(cd "$work" && exec "$writer") &
writer_pid=$!
pids+=("$writer_pid")
box=$(find_window "$box_title") || fail "the restarted window asked nothing"
sleep 0.3
screen keep-restore-question.png
xdotool windowfocus --sync "$box" key Return # Yes is the default
form=$(find_window "$title") || fail "no window after the question"
sleep 0.3
screen keep-restored.png
click 804 20 # 設定保存: the same name; Yes at the overwrite question
answer '保存するファイルを指定してください。' Return
answer "$box_title" Return
answer "$box_title" Return
"$cli" --scenario "$work/shinano.snr" --set 'gaiyo=typed overview' \
    --set 'biko=typed after saving' --save-settings "$work/expected.pxk"
cmp -s "$work/shinano.pxk" "$work/expected.pxk" || fail "the restored fields differ from what was typed"
say "after SIGKILL, Yes restored every field as typed"
yes_ends "$(ask_close 786 666)"
if ls "$XDG_DATA_HOME"/nuberan-writer/*.recovery >/dev/null 2>&1; then
    fail "a recovery file stayed after a normal close"
fi
say "a normal close left no recovery file"

# 3. 参照 → drop → 設定保存: the first scenario's settings stay as they were.
mkdir "$work/first" "$work/second"
printf 'SHIRO\r\n' >"$work/first/broken.snr"
"$cli" --set sinario_name=壊れた --save-settings "$work/first/broken.pxk"
cp "$work/first/broken.pxk" "$work/broken-original.pxk"
cp "$work/shinano.snr" "$work/second/shinano.snr"
start_writer "$writer"
click 648 52
answer 'Grelvanシナリオファイルを選択してください。' f i r s t slash b r o k e n period s n r Return
answer "$box_title" Return # the broken file's warning
drag_file "$dragsource" "$work/second/shinano.snr" 300 300
click 804 20
dialog=$(find_window '保存するファイルを指定してください。') || fail "no 設定保存 dialog"
sleep 0.3
"$xshot" "$dialog" "$shots/keep-save-after-drop.png" || fail "no screenshot of the dialog"
answer '保存するファイルを指定してください。' Return
answer "$box_title" Return
cmp -s "$work/first/broken.pxk" "$work/broken-original.pxk" || fail "the first scenario's settings were overwritten"
[ -f "$work/second/shinano.pxk" ] || fail "設定保存 did not propose shinano.pxk beside the dropped file"
say "after 参照 and a drop, 設定保存 proposed the dropped scenario's name in its folder"

# 4. Saved as UTF-8: read as before, then one warning naming the file.
printf '\xEF\xBB\xBFTitle:信濃三国志\r\n' >"$work/second/utf8.snr"
drag_file "$dragsource" "$work/second/utf8.snr" 300 300
find_window "$box_title" >/dev/null || fail "no warning for a scenario saved as UTF-8"
sleep 0.3
screen keep-utf8-warning.png
answer "$box_title" Return
say "a scenario saved as UTF-8 was read and named in a warning"
