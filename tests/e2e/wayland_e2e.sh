#!/usr/bin/env bash
# The real program on Wayland: a headless sway (wlroots, pixman) with Qt's Wayland plug-in, and the
# same through XWayland. Keys come from wtype, screenshots from grim, the window tree from swaymsg.
# sway will not run as root: it runs as an unprivileged user the test makes; the viewer and the
# tools reach its socket by path.
#   wayland_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

for tool in sway grim wtype swaymsg xhost; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
seat_user=korvane-e2e
if ! id "$seat_user" >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ] || ! useradd -M -s /usr/sbin/nologin "$seat_user" 2>/dev/null; then
        echo "SKIP: no unprivileged user to run sway as (needs root to make one)"
        exit 0
    fi
fi

sway_dir=""
keyboard=""
sway_stop() {
    [ -n "$keyboard" ] && kill "$keyboard" 2>/dev/null || true
    keyboard=""
    pkill -u "$seat_user" -x sway 2>/dev/null || true
    for _ in $(seq 50); do pgrep -u "$seat_user" -x sway >/dev/null || break; sleep 0.1; done
}
trap 'sway_stop; e2e_cleanup' EXIT

# sway_start: a 1280 x 800 headless output; WAYLAND_DISPLAY, SWAYSOCK and (once XWayland is up)
# XWAYLAND_DISPLAY point at it. One wtype holds the seat's keyboard for the whole session: a seat
# without one gets a new keyboard at each wtype run, whose first key is lost in its focus event.
sway_start() {
    sway_dir="$(mktemp -d)"
    chown "$seat_user" "$sway_dir"
    chmod 700 "$sway_dir"
    printf 'output HEADLESS-1 resolution 1280x800\ndefault_border none\nxwayland enable\n' \
        >"$sway_dir/config"
    chmod 644 "$sway_dir/config"
    # (a SWAYSOCK or WAYLAND_DISPLAY of the session before would be taken as this one's own)
    env -u SWAYSOCK -u WAYLAND_DISPLAY -u DISPLAY su -s /bin/sh "$seat_user" -c "cd / && \
        XDG_RUNTIME_DIR='$sway_dir' WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c '$sway_dir/config' \
        >'$sway_dir/sway.log' 2>&1 &"
    for _ in $(seq 100); do
        [ -S "$sway_dir/wayland-1" ] && ls "$sway_dir"/sway-ipc.*.sock >/dev/null 2>&1 && break
        sleep 0.1
    done
    ls "$sway_dir"/sway-ipc.*.sock >/dev/null 2>&1 ||
        fail "sway did not start: $(ls "$sway_dir") $(tail -n 5 "$sway_dir/sway.log")"
    export WAYLAND_DISPLAY="$sway_dir/wayland-1"
    SWAYSOCK="$(ls "$sway_dir"/sway-ipc.*.sock | head -n 1)"
    export SWAYSOCK
    wtype -s 3600000 &
    keyboard=$!
}

# shown: the number of entries marked shown in FOLDER's list file.
shown() { "$list" dump "$1" | awk '$2 == 1' | wc -l; }
tree() { swaymsg -t get_tree 2>/dev/null; }
mapped() { tree | grep -q '"app_id": "io.github.korvane.Korvane"\|"class": "Korvane"\|"class": "korvane"'; }
box_up() { tree | grep -q '"name": "Lap reset"'; }
box_gone() { ! box_up; }
keys() { wtype "$@"; }
shot() { grim "$1"; }

# wl_start FOLDER [ENV...]: the viewer on FOLDER, its window mapped; the first picture settled.
wl_start() {
    local folder="$1"
    shift
    env "$@" "$korvane" "$folder" &
    viewer=$!
    wait_for 10 mapped || fail "no Korvane window on sway"
    sleep "${E2E_SETTLE:-1}"
}

photos="$work/photos"
mkdir -p "$photos"
for i in $(seq 12); do "$probe" --photo "$photos/p$i.jpg" 2400x1600 "$i" 2>/dev/null; done
"$list" scan "$photos" >/dev/null

for mode in native xwayland; do
    sway_start
    env_mode=(QT_QPA_PLATFORM=wayland)
    if [ "$mode" = xwayland ]; then
        # sway makes XWayland's socket at its start and starts the server for the first client.
        x=""
        for _ in $(seq 50); do
            x="$(find /tmp/.X11-unix -user "$seat_user" -newer "$sway_dir/config" -name 'X*' |
                 head -n 1)"
            [ -n "$x" ] && break
            sleep 0.1
        done
        [ -n "$x" ] || fail "sway made no XWayland display"
        x="$(basename "$x")"
        # XWayland lets in its own user only; the viewer runs as this one.
        su -s /bin/sh "$seat_user" -c "DISPLAY=':${x#X}' xhost +si:localuser:$(id -un)" >/dev/null ||
            fail "XWayland would not let this user in"
        env_mode=(QT_QPA_PLATFORM=xcb DISPLAY=":${x#X}")
    fi
    rm -f "$photos/_random.dat"
    "$list" scan "$photos" >/dev/null

    # The first picture, full screen: fitted to the output (2400 x 1600 into 1280 x 800).
    set_setting FullScreen True
    wl_start "$photos" "${env_mode[@]}"
    shot "$out/wayland-$mode-fullscreen.png"
    box="$("$probe" --bbox-of "$out/wayland-$mode-fullscreen.png" 0 0 || true)"
    echo "$mode: full-screen first picture lit at $box"
    [ "$box" = "40 0 1200 800" ] || fail "$mode: the first picture is not fitted to the screen: $box"

    # Space held for 1.5 s: one new picture.
    sleep 2.5  # the first picture's mark reaches the disk with a background save
    before="$(shown "$photos")"
    keys -P space -s 1500 -p space
    sleep 2.5
    after="$(shown "$photos")"
    echo "$mode: Space held 1.5 s: $before shown before, $after after"
    [ "$after" -eq $((before + 1)) ] || fail "$mode: holding Space showed $((after - before)) pictures"

    # The end-of-lap box over the full-screen window: Enter closes it, and the keys work after.
    for _ in $(seq 12); do
        box_up && break
        keys -P space -s 50 -p space
        sleep 0.3
    done
    wait_for 5 box_up || fail "$mode: no end-of-lap box"
    shot "$out/wayland-$mode-lap-box.png"
    keys -P Return -s 50 -p Return
    wait_for 5 box_gone || fail "$mode: Enter did not close the end-of-lap box"
    shot "$work/after-box.png"
    keys -P space -s 50 -p space
    sleep 1
    shot "$out/wayland-$mode-after-box.png"
    cmp -s "$work/after-box.png" "$out/wayland-$mode-after-box.png" &&
        fail "$mode: Space did nothing after the end-of-lap box"
    echo "$mode: the end-of-lap box closed by Enter, Space works after it"

    # The compositor ends under the viewer (a logout): the lap on screen is on disk.
    keys -P space -s 50 -p space
    sleep 0.3
    keys -P space -s 50 -p space
    sleep 0.3
    sway_stop
    expect_ended "$mode: the viewer outlived the compositor" 5
    saved="$(shown "$photos")"
    echo "$mode: compositor ended: $saved shown on disk (the last two presses among them)"
    [ "$saved" -ge 3 ] || fail "$mode: the lap was lost with the compositor ($saved shown on disk)"
done
echo "wayland e2e passed"
