#!/usr/bin/env bash
# Back returns to what was seen: after three random pictures, Backspace shows the ones before, one
# by one, on screen as they were shown, and marks nothing. Undo puts culled pictures back. The
# shell commands hand the desktop absolute paths. Judged by screenshots and the files on disk.
#   history_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

x_session_start 1280x800
pics="$work/pics"
mkdir -p "$pics"
for i in $(seq 12); do "$probe" --photo "$pics/p$i.jpg" 1600x1000 "$i"; done
set_setting FullScreen True
set_setting cfgShowMsg False  # the screenshots compare pictures, without the status line

start_viewer "$pics"
settled_shot history-seen0 >/dev/null || fail "the screen never settled on the first picture"
for i in 1 2 3; do
    xdotool key space
    shot_changed "history-seen$i" "$out/history-seen$((i - 1)).png" >/dev/null ||
        fail "Space $i did not change the picture"
done
for i in 2 1 0; do
    xdotool key BackSpace
    shot_like "history-back$i" "$out/history-seen$i.png" ||
        fail "Backspace did not bring back the picture shown $((3 - i)) before"
done
echo "Backspace three times after three Spaces: the three pictures before, in turn"
close_viewer
[ "$(shown "$pics")" -eq 4 ] || fail "Back changed the marks: $(shown "$pics") shown, not 4"
echo "the list after the close: the four pictures seen marked, nothing more"

# Delete, Up, Delete, then Ctrl+Z three times: each file back in its place with its bytes, the list
# as it was before the three.
marks_before="$(shown "$pics")"
start_viewer "$pics"
# The first picture's mark on disk (the background save), so that "before" holds it.
wait_for 10 shown_is "$pics" $((marks_before + 1)) || fail "the first picture's mark never reached the disk"
( cd "$pics" && sha256sum p*.jpg ) >"$work/sums-before.txt"
left_is() { [ "$(find "$pics" -maxdepth 1 -name 'p*.jpg' | wc -l)" -eq "$1" ]; }
left=12
for key in Delete Up Delete; do
    xdotool key "$key"
    left=$((left - 1))
    wait_for 5 left_is "$left" || fail "$key took no picture away"
done
gone="$(comm -23 <(cut -d' ' -f3 "$work/sums-before.txt" | sort) <(ls "$pics" | sort) | wc -l)"
[ "$gone" -eq 3 ] || fail "Delete, Up, Delete took $gone pictures away, not 3"
for _ in 1 2 3; do
    xdotool key ctrl+z
    left=$((left + 1))
    wait_for 5 left_is "$left" || fail "Ctrl+Z brought no picture back"
done
( cd "$pics" && sha256sum p*.jpg ) | cmp -s - "$work/sums-before.txt" || {
    ls -R "$pics" "$XDG_DATA_HOME/Trash" 2>&1 | head -40
    fail "Ctrl+Z three times did not bring the three files back as they were"
}
[ -z "$(ls -A "$pics/__stasis" 2>/dev/null)" ] || fail "__stasis is not empty after the undo"
[ -z "$(ls -A "$XDG_DATA_HOME/Trash/files" 2>/dev/null)" ] || fail "the trash still holds files"
close_viewer
removed="$("$list" dump "$pics" | awk '$3 == 1' | wc -l)"
[ "$removed" -eq 0 ] || fail "after the undo $removed entries are still removed"
echo "Delete, Up, Delete, Ctrl+Z three times: three files back with their bytes, none removed"

# Started on a folder named relative to the working folder (korvane odd): "Shell file" hands the
# desktop the picture's absolute path, its name's own bytes (not valid text here) percent-encoded.
# The desktop's opener here only writes down what it is given.
mkdir -p "$work/odd"
"$probe" --photo "$work/odd/p.jpg" 320x200 3
mv "$work/odd/p.jpg" "$work/odd/caf$(printf '\xe9').jpg"  # (the probe takes names as text)
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened.txt" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
set_setting FullScreen False
cd "$work"
start_viewer odd PATH="$work/bin:$PATH"
cd - >/dev/null
open_menu
menu_key More "Shell file"
wait_for 5 test -s "$work/opened.txt" || fail "\"Shell file\" handed the desktop nothing"
opened="$(head -n 1 "$work/opened.txt")"
echo "\"Shell file\" from the relative root odd: the desktop was handed $opened"
[ "$opened" = "file://$work/odd/caf%E9.jpg" ] ||
    fail "\"Shell file\" handed the desktop $opened, not the absolute path of the file's bytes"
close_viewer
x_session_stop
echo "history e2e passed"
