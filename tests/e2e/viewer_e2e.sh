#!/usr/bin/env bash
# The real program under Xvfb with a window manager: it opens on a folder, draws the picture and the
# status line, closes on the window manager's close request, and leaves the lap in _random.dat.
#   viewer_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"
mkdir -p "$work/pics"
"$probe" --make "$work/pics"

x_session_start 1280x800

start_viewer "$work/pics"
"$probe" --check "$out/e2e-screen.png" || fail "picture or status line not drawn"
xdotool key space  # another picture: marked once on screen (the background save tells)
wait_for 10 shown_is "$work/pics" 2 || fail "Space showed no other picture"
wmctrl -c Korvane || fail "no window titled Korvane to close: $(wmctrl -l)"
expect_closed "the close request"
dump="$("$list" dump "$work/pics")"
echo "$dump"
echo "$dump" | tail -n 1 | grep -qx 'unshown=1 entries=3' || fail "the lap was not saved"
[ "$(echo "$dump" | awk '$2 == 1' | wc -l)" -eq 2 ] || fail "not exactly two shown entries"

# The next start goes on with the lap: the right button opens the menu (Escape closes it, its key
# never reaching the window), Up moves the picture into __stasis, Delete sends the next one to the
# trash, and Escape closes the viewer and saves the list.
start_viewer "$work/pics"
open_menu
"$probe" --shot "$out/e2e-menu.png"
xdotool key Escape
wait_for 5 menu_gone || fail "Escape did not close the menu"
kill -0 "$viewer" 2>/dev/null || fail "closing the menu closed the viewer"
files_in() { [ "$(ls "$1" 2>/dev/null | wc -l)" -eq "$2" ]; }
xdotool key Up
wait_for 5 files_in "$work/pics/__stasis" 1 || fail "Up did not move a picture into __stasis"
xdotool key Delete
wait_for 5 files_in "$work/data/Trash/files" 1 || fail "Delete did not send a picture to the trash"
close_viewer
dump="$("$list" dump "$work/pics")"
echo "$dump"
[ "$(echo "$dump" | awk '$3 == 1' | wc -l)" -eq 2 ] || fail "the list does not mark both entries removed"

# Two monitors side by side, the pointer on the second: full screen opens there, where the user
# is, not on the first. (The probe's shots are of the first monitor: ImageMagick takes the root.)
x_session_stop
x_session_start 2560x800
xrandr --setmonitor LEFT 1280/338x800/211+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1280/338x800/211+1280+0 none >/dev/null
mkdir -p "$work/twin"
"$probe" --photo "$work/twin/t.jpg" 1000x700 4
set_setting FullScreen True
set_setting cfgShowMsg False
xdotool mousemove 1900 400
start_viewer "$work/twin"
twin_lit() {
    import -window root "$out/e2e-two-monitors.png"
    box_near "$("$probe" --bbox-of "$out/e2e-two-monitors.png" 0 0 || true)" "1420 50 1000 700"
}
wait_for 10 twin_lit || fail "full screen did not open on the monitor under the pointer (window at" \
    "$(window_box); lit at $("$probe" --bbox-of "$out/e2e-two-monitors.png" 0 0 || true))"
echo "two monitors: full screen on the one under the pointer (e2e-two-monitors.png)"
# A JPEG shown, and none of the further formats' libraries is loaded for it.
[ -z "$(further_mapped)" ] || fail "a start on a JPEG mapped $(further_mapped | tr '\n' ' ')"
close_viewer
echo "e2e passed"
