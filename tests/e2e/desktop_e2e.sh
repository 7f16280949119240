#!/usr/bin/env bash
# The viewer on a real desktop, as its users run it: a window manager that sizes windows in its own
# time, keys held down while the X server is busy, a screen scaled by two, a file name that is not
# valid UTF-8. Judged by screenshots and by the files on disk.
#   desktop_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

# ---- A 1280 x 800 desktop -----------------------------------------------------------------------
x_session_start 1280x800
photos="$work/photos"
mkdir -p "$photos"
for i in 1 2 3; do "$probe" --photo "$photos/p$i.jpg" 2400x1600 "$i"; done

# Full screen from the first start: the picture fills the screen every time.
set_setting FullScreen True
black=0
for run in $(seq 10); do
    start_viewer "$photos"
    if ! expect_box "start $run" "$out/fullscreen-start-$run.png" "$(fitted 2400 1600 0 0 1280 800)"; then
        black=$((black + 1))
    fi
    if [ "$run" -eq 1 ]; then
        title="$(xprop -id "$(viewer_window)" _NET_WM_NAME WM_NAME)"
        echo "$title" | grep -q 'Korvane\|korvane' && fail "the full-screen title is not empty: $title"
        # Read whole, then searched: grep -q ends at the first hit and xprop, still drawing the
        # larger icons, would die of the closed pipe and fail the check under pipefail.
        icons="$(xprop -id "$(viewer_window)" _NET_WM_ICON)"
        grep -aq 'Icon (64 x 64)' <<<"$icons" || fail "the window has no icon for the task bar"
    fi
    close_viewer
done
echo "full-screen starts without the fitted picture: $black of 10"
[ "$black" -eq 0 ] || fail "$black of 10 full-screen starts did not show the picture fitted"

# Enter switches to full screen and back; the picture is fitted and centred each way.
set_setting FullScreen False
start_viewer "$photos"
expect_fitted "windowed" "$out/windowed.png" 2400 1600 ||
    fail "the windowed start did not fit the picture"
xdotool key Return
wait_for 5 expect_box "Enter" "$out/enter-fullscreen.png" "$(fitted 2400 1600 0 0 1280 800)" ||
    fail "Enter did not lay the picture out for the full screen"
xdotool key Return
wait_for 5 expect_fitted "Enter again" "$out/enter-windowed.png" 2400 1600 ||
    fail "Enter did not lay the picture out for the window again"

# The window manager resizes the window: the picture follows.
wmctrl -i -r "$(viewer_window)" -e 0,100,80,700,500
resized() { [ "$(window_box)" = "100 80 700 500" ]; }
wait_for 5 resized || fail "the window manager did not resize: $(window_box)"
wait_for 5 expect_box "resize" "$out/resized.png" "$(fitted 2400 1600 100 80 700 500)" ||
    fail "a resize by the window manager did not lay the picture out again"
close_viewer

# A key held down while the server is busy runs its command once.
keys="$work/keys"
mkdir -p "$keys"
for i in $(seq 20); do "$probe" --photo "$keys/k$i.jpg" 800x500 "$i"; done
start_viewer "$keys"
hold_key space 1.5
close_viewer
shown="$("$list" dump "$keys" | awk '$2 == 1' | wc -l)"
echo "pictures shown after Space held 1.5 s: $shown (the first and one more expected)"
[ "$shown" -eq 2 ] || fail "holding Space showed $((shown - 1)) new pictures"
start_viewer "$keys"
hold_key Delete 1.2
close_viewer
trashed="$(ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null | wc -l)"
echo "files trashed by Delete held 1.2 s: $trashed"
[ "$trashed" -eq 1 ] || fail "holding Delete trashed $trashed files"

# The end-of-lap box over the full-screen window has the keys; Enter closes it, and the viewer has
# them again.
set_setting FullScreen True
start_viewer "$keys"
box_has_keys() { box_up && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(box_window)" ]; }
for _ in $(seq 25); do
    box_up && break
    xdotool key space
    sleep 0.3
done
wait_for 5 box_up || fail "no end-of-lap box"
wait_for 5 box_has_keys || fail "the end-of-lap box does not have the keys"
xdotool key Return
wait_for 5 box_gone || fail "Enter did not close the end-of-lap box"
wait_for 5 in_front || fail "the viewer did not get the keys back after the box"
settled_shot "$work/after-box.png" >/dev/null || fail "the screen never settled after the box"
xdotool key space
# (Another picture, or the same again under other counters: either way the screen changes.)
changed_from() { ! cmp -s "$1" "$(shot "$out/after-box.png")"; }
wait_for 5 changed_from "$work/after-box.png" || fail "Space did nothing after the end-of-lap box"
close_viewer
echo "end-of-lap box: had the keys, closed by Enter, Space works after it"
set_setting FullScreen False

# File-id entry takes the digit keys with Shift held too, as the physical keys they are.
start_viewer "$keys"
open_menu
menu_key "#Goto ..."
wait_for 5 menu_gone || fail "the menu stayed open"
xdotool keydown shift key 1 key 2 keyup shift key Return  # Shift held over both digits
# File id 12 is the twelfth live entry: marked once it is on screen (the background save tells).
twelfth_shown() { "$list" dump "$keys" | awk 'NF == 4 && $3 == 0 && ++live == 12 { exit !($2 == 1) }'; }
wait_for 10 twelfth_shown || true
close_viewer
twelfth_shown ||
    fail "Shift with digits did not go to file id 12"

# A file name that is not UTF-8 is shown, and stays in the list.
odd="$work/odd"
mkdir -p "$odd"
"$probe" --make "$odd"
mv "$odd/one.png" "$odd/caf$(printf '\xe9').png"
rm "$odd/two.png" "$odd/three.png"
start_viewer "$odd"
"$probe" --check "$out/non-utf8.png" || fail "the picture with a non-UTF-8 name was not shown"
close_viewer
"$list" dump "$odd" | grep -q '^1 [01] 0 caf%E9.png$' || fail "the non-UTF-8 entry did not stay live"
x_session_stop

# ---- A 3840 x 2160 screen at scale factor 2 ------------------------------------------------------
# A 3000 x 1800 picture fits the screen's device pixels as it is: it must be shown at that size,
# one pixel of it to one of the screen's, not fitted to 1920 x 1080 logical pixels and doubled.
x_session_start 3840x2160
sharp="$work/sharp"
mkdir -p "$sharp"
"$probe" --photo "$sharp/s.png" 3000x1800 5
set_setting FullScreen True
start_viewer "$sharp" QT_SCALE_FACTOR=2
expect_box "scaled screen" "$out/hidpi.png" "420 180 3000 1800" ||
    fail "the picture is not shown at device resolution"
close_viewer
device_sharp "scaled screen" "$out/hidpi.png" "$sharp/s.png" 420 180
x_session_stop
echo "desktop e2e passed"
