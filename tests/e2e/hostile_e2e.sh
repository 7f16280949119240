#!/usr/bin/env bash
# The viewer stepping through pictures that lie about themselves, under Xvfb: it stays up, drops
# what it cannot show, shows what it can, and keeps to its memory budget (at most 1.2 GB at the
# peak, at most 300 MB once an ordinary picture is on screen again). A file larger than any picture
# (10 GB that begin like a JPEG) is dropped without being read: each step is waited for, with a
# time limit.
#   hostile_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"
mkdir -p "$work/hostile"
"$probe" --hostile "$work/hostile"
entries="$("$list" dump "$work/hostile" | grep -c '^[0-9]')"
memory() { awk -v key="$1:" '$1 == key { print int($2 / 1024) }' "/proc/$viewer/status"; }

x_session_start 1280x800
start_viewer "$work/hostile"
for _ in $(seq "$entries"); do
    xdotool key Right
    sleep 0.3
    wait_idle || fail "the viewer was still at work on a picture 30 s after the step"
    kill -0 "$viewer" 2>/dev/null || fail "the viewer died on a hostile picture"
done
peak="$(memory VmHWM)"
"$probe" --shot "$out/hostile-last.png"
# Where the last step ended the lap (of more than ten pictures: the start is a random one), its box
# "Last file reached" is up: Enter closes it, as a user would, before the menu is opened.
if menu_open; then
    xdotool key Return
    wait_for 5 menu_gone || fail "Enter did not close the box at the end of the lap"
fi
# File id 1 is the ordinary photo at the head of the list.
open_menu
menu_key "#Goto ..."
xdotool key 1 Return
sleep 1.5
# The pictures prepared next (a large one, maybe) are made and their buffers given back.
wait_idle || fail "the viewer was still at work 30 s after going back to the photo"
resident="$(memory VmRSS)"
"$probe" --shot "$out/hostile-ordinary.png"
close_viewer
echo "stepping through $entries hostile entries: peak ${peak} MB; with an ordinary picture again ${resident} MB"
[ "$peak" -le 1200 ] || fail "peak memory ${peak} MB above 1.2 GB"
[ "$resident" -le 300 ] || fail "${resident} MB kept after an ordinary picture"

dump="$("$list" dump "$work/hostile")"
removed() { echo "$dump" | awk -v n="$1" '$4 == n { print $3 }'; }
for name in empty.jpg empty.png empty.bmp empty.tga huge.png huge.tga tall.bmp scans.jpg claims.jpg \
    cmyk.jpg marker.jpg; do
    [ "$(removed "$name")" = 1 ] || fail "$name was not dropped"
done
for name in first.jpg last.jpg short.tga topdown.bmp big.tga big.png black.png grey.tif; do
    [ "$(removed "$name")" = 0 ] || fail "$name was dropped although it can be shown"
done
# Escape while the first picture of a folder is still being made (196 megapixels of a PNG:
# seconds of decoding): the viewer ends at once, its lap saved, whatever the decoder is doing.
mkdir -p "$work/slow"
cp "$work/hostile/black.png" "$work/slow/a.png"
cp "$work/hostile/black.png" "$work/slow/b.png"
"$list" scan "$work/slow" >/dev/null
# (Not start_viewer: it lets the viewer settle for a second, which the decoding must not be given.)
"$korvane" "$work/slow" &
viewer=$!
await_window 10
xdotool windowactivate "$(viewer_window)" >/dev/null 2>&1 || true
wait_for 5 in_front || fail "the viewer did not come to the front"
busy_now() {
    local before after
    before="$(awk '{ print $14 + $15 }' "/proc/$viewer/stat")"
    sleep 0.2
    after="$(awk '{ print $14 + $15 }' "/proc/$viewer/stat")"
    [ "$after" != "$before" ]
}
busy_now || fail "the slow picture was made before Escape could be pressed during it"
start="$(date +%s%N)"
xdotool key Escape
expect_status 0 "Escape during a picture's decoding" 1
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "Escape while a 196-megapixel PNG was being made: ended in ${ms} ms"
[ "$("$list" dump "$work/slow" | awk '$2 == 1' | wc -l)" = 0 ] ||
    fail "a picture that never reached the screen was marked shown"
x_session_stop
echo "hostile e2e passed"
