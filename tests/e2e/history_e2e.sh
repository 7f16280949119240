#!/usr/bin/env bash
# Back returns to what was seen: after three random pictures, Backspace shows the ones before, one
# by one, on screen as they were shown, and marks nothing. Judged by screenshots and the list file.
#   history_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

shot() { "$probe" --shot "$out/history-$1.png"; }
# same A B: two screenshots of one picture (within the noise of a repaint).
same() { awk -v d="$(rmse "$out/history-$1.png" "$out/history-$2.png")" 'BEGIN { exit !(d < 0.02) }'; }
shown() { "$list" dump "$1" | awk '$2 == 1' | wc -l; }

x_session_start 1280x800
pics="$work/pics"
mkdir -p "$pics"
for i in $(seq 12); do "$probe" --photo "$pics/p$i.jpg" 1600x1000 "$i"; done
set_setting FullScreen True
set_setting cfgShowMsg False  # the screenshots compare pictures, without the status line

start_viewer "$pics"
shot seen0
for i in 1 2 3; do
    xdotool key space
    sleep 1
    shot "seen$i"
    same "seen$((i - 1))" "seen$i" && fail "Space $i did not change the picture"
done
for i in 2 1 0; do
    xdotool key BackSpace
    sleep 1
    shot "back$i"
    same "seen$i" "back$i" || fail "Backspace did not bring back the picture shown $((3 - i)) before"
done
echo "Backspace three times after three Spaces: the three pictures before, in turn"
close_viewer
[ "$(shown "$pics")" -eq 4 ] || fail "Back changed the marks: $(shown "$pics") shown, not 4"
echo "the list after the close: the four pictures seen marked, nothing more"

# Started on a folder named relative to the working folder (korvane pics): "Shell file" hands the
# desktop the picture's absolute path. The desktop's opener here only writes down what it is given.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened.txt" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
set_setting FullScreen False
cd "$work"
start_viewer pics PATH="$work/bin:$PATH"
cd - >/dev/null
open_menu
xdotool mousemove 10 10  # off the menu: the keys count from the top, past the disabled "Back"
sleep 0.3
# *Random, ~Go Right, ~Go Left, #Goto ..., Copy file path, More; its first item is "Shell file".
xdotool key Down Down Down Down Down Down Right Return
wait_for 5 test -s "$work/opened.txt" || fail "\"Shell file\" handed the desktop nothing"
opened="$(head -n 1 "$work/opened.txt")"
echo "\"Shell file\" from the relative root pics: the desktop was handed $opened"
case "$opened" in
    "file://$pics/p"*.jpg | "$pics/p"*.jpg) ;;
    *) fail "\"Shell file\" handed the desktop $opened, not the absolute path" ;;
esac
close_viewer
x_session_stop
echo "history e2e passed"
