#!/usr/bin/env bash
# The real program under Xvfb with a window manager: it opens on a folder, draws the picture and the
# status line, closes on the window manager's close request, and leaves the lap in _random.dat.
#   viewer_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
korvane="$1" list="$2" probe="$3" out="$4"
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
viewer=""
cleanup() {
    [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
    x_session_stop
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/pics" "$work/config" "$work/data" "$work/runtime" "$out"
chmod 700 "$work/runtime"
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
"$probe" --make "$work/pics"

x_session_start 1280x800

fail() { echo "FAIL: $*"; exit 1; }

# start_viewer: the program on the folder, its window up and in front.
start_viewer() {
    "$korvane" "$work/pics" &
    viewer=$!
    for _ in $(seq 100); do
        wmctrl -l 2>/dev/null | grep -q Korvane && break
        sleep 0.2
    done
    wmctrl -l | grep -q Korvane || fail "no Korvane window"
    xdotool search --onlyvisible --name '^Korvane$' windowactivate >/dev/null 2>&1 || true
    sleep 1
}

# expect_closed WHAT: the program ended, cleanly.
expect_closed() {
    for _ in $(seq 50); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$viewer" 2>/dev/null; then fail "$1 did not close the viewer"; fi
    wait "$viewer" || fail "the viewer ended with an error"
}

start_viewer
"$probe" --check "$out/e2e-screen.png" || fail "picture or status line not drawn"
xdotool key space  # another picture
sleep 1
wmctrl -c Korvane
expect_closed "the close request"
dump="$("$list" dump "$work/pics")"
echo "$dump"
echo "$dump" | tail -n 1 | grep -qx 'unshown=1 entries=3' || fail "the lap was not saved"
[ "$(echo "$dump" | awk '$2 == 1' | wc -l)" -eq 2 ] || fail "not exactly two shown entries"

# The next start goes on with the lap: the right button opens the menu (Escape closes it, its key
# never reaching the window), Up moves the picture into __stasis, Delete sends the next one to the
# trash, and Escape closes the viewer and saves the list.
start_viewer
xdotool mousemove 640 400 click 3
sleep 1
"$probe" --shot "$out/e2e-menu.png"
xdotool key Escape
sleep 0.5
kill -0 "$viewer" 2>/dev/null || fail "closing the menu closed the viewer"
xdotool key Up
sleep 1
[ "$(ls "$work/pics/__stasis" | wc -l)" -eq 1 ] || fail "Up did not move a picture into __stasis"
xdotool key Delete
sleep 1
[ "$(ls "$work/data/Trash/files" 2>/dev/null | wc -l)" -eq 1 ] || fail "Delete did not send a picture to the trash"
xdotool key Escape
expect_closed "Escape"
dump="$("$list" dump "$work/pics")"
echo "$dump"
[ "$(echo "$dump" | awk '$3 == 1' | wc -l)" -eq 2 ] || fail "the list does not mark both entries removed"
echo "e2e passed"
