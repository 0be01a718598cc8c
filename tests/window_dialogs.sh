#!/usr/bin/env bash
# 参照 picks x.snr; then 設定保存 with Enter, Enter and 設定読込 with Enter, as a user
# hurrying through them: the dialogs propose x.pxk, so the scenario stays byte for byte.
# Usage: window_dialogs.sh NUBERAN-WRITER XSHOT SCREENSHOT-FOLDER
# (inside xvfb-run; needs xdotool, xwininfo)
set -euo pipefail
source "$(dirname "$0")/xdesk.sh"
xshot=$2 shots=$3
mkdir -p "$shots"

cp "$(dirname "$0")/../samples/kirishima.snr" "$work/x.snr"
cp "$work/x.snr" "$work/original.snr"
start_writer "$1"

# 参照: the dialog opens in the working folder; the name is typed.
click 648 52
answer 'Grelvanシナリオファイルを選択してください。' x period s n r Return
# Enter took the typed name while Qt's dialog showed its completion list; the list
# must close with the dialog, or it floats over the window and takes the next click.
sleep 0.3
shown=$(xdotool search --onlyvisible --pid "$writer_pid" 2>/dev/null | grep -vx "$form" || true)
[ -z "$shown" ] || fail "a window of the dialog stayed open: $(xdotool getwindowname "$shown")"
say "参照 read x.snr"

# 設定保存: Enter takes the proposed name; Enter again answers the box that follows
# (here "saved"; with the scenario's name it was the overwrite question, Yes by default).
click 804 20
dialog=$(find_window '保存するファイルを指定してください。') || fail "no 設定保存 dialog"
sleep 0.3
"$xshot" "$dialog" "$shots/dialog-save.png" || fail "could not save the screenshot"
answer '保存するファイルを指定してください。' Return
answer "$box_title" Return
cmp -s "$work/x.snr" "$work/original.snr" || fail "設定保存 changed the scenario x.snr"
[ -f "$work/x.pxk" ] || fail "設定保存 did not write x.pxk"
say "設定保存 proposed x.pxk and wrote it; x.snr is unchanged"

# 設定読込 proposes x.pxk as well; it reads without a message.
click 804 52
answer '設定ファイルを選択してください。' Return
sleep 0.3
find_window "$box_title" 4 >/dev/null && fail "設定読込 showed a message"
alive || fail "the program ended"
first=$(head -1 "$work/x.pxk" | tr -d '\r')
[ "$first" = "$work/x.snr" ] || fail "x.pxk starts with \"$first\", not the scenario's path"
cmp -s "$work/x.snr" "$work/original.snr" || fail "the scenario x.snr changed"
say "設定読込 read x.pxk; x.snr is byte-identical"
"$xshot" "$form" "$shots/dialog-after.png" || fail "could not save the screenshot"
