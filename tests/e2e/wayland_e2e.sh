#!/usr/bin/env bash
# The real program on Wayland: a headless sway with Qt's Wayland plug-in, and the same through
# XWayland. Keys come from wtype, clicks from a virtual pointer, screenshots from grim, the window
# tree from swaymsg, the clipboard from wl-paste.
#   wayland_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR WL_POINTER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/e2e_lib.sh"
e2e_begin "$@"
wl_pointer="$5"
source "$here/sway_session.sh"
trap 'sway_stop; e2e_cleanup' EXIT
sway_user

black_desktop='output * bg #000000 solid_color'
floating=('for_window [app_id=".*"] floating enable' 'for_window [class=".*"] floating enable')

# viewer_rect: "X Y W H" of the viewer's window on the output.
viewer_rect() { tree | jq -r "[$viewer_node][0].rect | \"\(.x) \(.y) \(.width) \(.height)\""; }
# lit SHOT: the box lit on a screenshot, the status line in the viewer's corner aside.
lit() { "$probe" --bbox-of "$1" $(viewer_rect | cut -d' ' -f1,2) || true; }
# lit_is WHAT "X Y W H": a screenshot now shows that box lit.
lit_is() {
    shot "$out/wayland-$mode-$1.png" >/dev/null
    box_near "$(lit "$out/wayland-$mode-$1.png")" "$2"
}

# menu_at X Y: the right button at X,Y, and its menu up (the viewer tells it: menu_shown).
menu_at() {
    menu_mark
    point move "$1" "$2"
    point click 3
    wait_for 5 menu_shown || fail "$mode: the right button opened no menu"
}
# clipboard_holds_picture: the Wayland clipboard holds a picture's path (kept in $pasted).
clipboard_holds_picture() {
    pasted="$(timeout 5 wl-paste -n 2>/dev/null || true)"
    case "$pasted" in "$photos"/p*.jpg) ;; *) return 1 ;; esac
}

# wl_start FOLDER [ENV...]: the viewer on FOLDER, its window mapped.
wl_start() {
    local folder="$1"
    shift
    env "$@" "${mode_env[@]}" "$korvane" "$folder" &
    viewer=$!
    wait_for 10 mapped || fail "$mode: no Korvane window on sway"
}

# mode_start MODE [CONFIG_LINE...]: sway, and the viewer's environment for the mode.
mode_start() {
    mode="$1"
    shift
    sway_start "$@"
    mode_env=(QT_QPA_PLATFORM=wayland)
    if [ "$mode" = xwayland ]; then
        xwayland_env
        mode_env=(QT_QPA_PLATFORM=xcb DISPLAY="$x_display")
    fi
}

# first_layout WHAT: for a second after the window is mapped, every picture on screen is the one
# fitted to the window the compositor gave (never one laid out for the size asked for).
first_layout() {
    local want got n=0
    for i in $(seq 12); do
        shot "$work/first-$i.png" >/dev/null
    done
    want="$(fitted 2400 1600 $(viewer_rect))"
    for i in $(seq 12); do
        got="$(lit "$work/first-$i.png")"
        [ "$got" = "0 0 0 0" ] && continue  # not drawn yet: black
        n=$((n + 1))
        box_near "$got" "$want" || {
            cp "$work/first-$i.png" "$out/wayland-$mode-$1-first.png"
            fail "$mode, $1: shot $i after mapping shows $got, not $want"
        }
    done
    [ "$n" -gt 0 ] || fail "$mode, $1: no picture within a second of mapping"
    echo "$mode, $1: first picture fitted to the window ($want) in all $n shots that show one"
}

# enter_both_ways WHAT: Enter to full screen and back, each laid out for its size, nothing else lit.
enter_both_ways() {
    local windowed
    windowed="$(fitted 2400 1600 $(viewer_rect))"
    key Return
    wait_for 5 lit_is "$1-fullscreen" "$(fitted 2400 1600 0 0 1280 800)" ||
        fail "$mode, $1: Enter did not lay the picture out for the full screen"
    key Return
    wait_for 5 lit_is "$1-windowed" "$windowed" ||
        fail "$mode, $1: Enter again left $(lit "$out/wayland-$mode-$1-windowed.png"), not $windowed"
    echo "$mode, $1: Enter both ways, each fitted, the whole client area painted"
}

photos="$work/photos"
mkdir -p "$photos"
for i in $(seq 12); do "$probe" --photo "$photos/p$i.jpg" 2400x1600 "$i" 2>/dev/null; done

for mode in native xwayland; do
    # ---- Tiling (sway's default): the window gets the whole output, whatever it asks for ----
    mode_start "$mode" "$black_desktop"
    rm -f "$photos/_random.dat"
    "$list" scan "$photos" >/dev/null
    set_setting FullScreen False
    wl_start "$photos"
    first_layout "tiled start"
    if [ "$mode" = native ]; then
        [ "$(viewer_shell)" = xdg_shell ] || fail "native: the viewer is not a Wayland client"
        echo "native: a Wayland client, app_id io.github.korvane.Korvane (its desktop entry)"
    fi
    enter_both_ways tiled

    # "Copy file path" by mouse and by keys reaches the Wayland clipboard. The menu opens at the
    # pointer (near the top, so that it fits below it), where the viewer says its item is (the
    # full-screen window's corner is the output's).
    pointer_start "$wl_pointer"
    menu_at 640 100
    shot "$out/wayland-$mode-menu.png" >/dev/null
    read -r ix iy iw ih <<<"$(menu_box "Copy file path")" || fail "$mode: no \"Copy file path\""
    if [ "$mode" = native ]; then
        # (The pointer's one motion enters the menu: Qt makes an item active only on a further
        # motion over it, and the click takes the item under the pointer.)
        point move $((ix + iw / 2)) $((iy + ih / 2))
        point click 1
    else
        # XWayland (22.1 under sway 1.7) moves the X pointer a second time by a device's last
        # motion when the button of a grabbing popup is pressed, so the click lands on another
        # item: the compositor's own cursor, which moves without relative motion, clicks here.
        swaymsg -q seat - cursor set $((ix + iw / 2)) $((iy + ih / 2))
        wait_for 5 menu_active_is "Copy file path" ||
            fail "$mode: the pointer on \"Copy file path\" did not make it active"
        swaymsg -q seat - cursor press button1
        swaymsg -q seat - cursor release button1
    fi
    # The clipboard is read until it holds the path: through XWayland it passes a bridge.
    wait_for 5 clipboard_holds_picture || fail "$mode: by mouse, the clipboard holds '$pasted'"
    timeout 5 wl-copy --clear
    menu_at 640 400
    point move 10 10  # off the menu: no item under the pointer
    menu_key "Copy file path"
    wait_for 5 clipboard_holds_picture || fail "$mode: by keys, the clipboard holds '$pasted'"
    echo "$mode: \"Copy file path\" by mouse and by keys: the Wayland clipboard holds the path"
    key Escape
    expect_closed "$mode: Escape"
    sway_stop

    # ---- Floating: the window has the size it asked for ----
    mode_start "$mode" "$black_desktop" "${floating[@]}"
    wl_start "$photos"
    first_layout "floating start"
    enter_both_ways floating
    key Escape
    expect_closed "$mode: Escape"
    # Started in full screen, the window had no other size: Enter still takes it to a window.
    set_setting FullScreen True
    wl_start "$photos"
    sleep 1
    key Return
    windowed_size() { read -r _ _ w h <<<"$(viewer_rect)"; [ "$w" -lt 1280 ] && [ "$h" -lt 800 ]; }
    wait_for 5 windowed_size || fail "$mode, floating: Enter after a full-screen start left the window at $(viewer_rect)"
    wait_for 5 lit_is "floating-from-full-screen" "$(fitted 2400 1600 $(viewer_rect))" ||
        fail "$mode, floating: after Enter from a full-screen start the picture is not fitted to the window"
    echo "$mode, floating: Enter after a full-screen start: windowed at $(viewer_rect)"
    key Escape
    expect_closed "$mode: Escape"
    set_setting FullScreen False

    # New pictures join the lap at start, as on X11: appended to the list, unshown, the status
    # line telling it (on the screenshot).
    if [ "$mode" = native ]; then
        joined="$work/joined"
        mkdir -p "$joined"
        for i in 1 2 3; do "$probe" --photo "$joined/old$i.jpg" 2400x1600 "$i"; done
        "$list" scan "$joined" >/dev/null
        for i in 1 2; do "$probe" --photo "$joined/new$i.jpg" 2400x1600 "$((i + 5))"; done
        wl_start "$joined" KORVANE_AUTOSAVE_MS=300
        five() { [ "$("$list" dump "$joined" | tail -n 1 | sed 's/.*entries=//')" -eq 5 ]; }
        wait_for 10 five || fail "native: the new pictures did not join the list"
        shot "$out/wayland-native-joined.png" >/dev/null
        key Escape
        expect_closed "native: Escape"
        [ "$("$list" dump "$joined" | grep -cx '[45] 0 0 new[12]\.jpg')" -eq 2 ] ||
            fail "native: the new pictures are not the unshown last entries"
        echo "native: two new pictures joined the lap at start, appended unshown"
    fi
    sway_stop

    # ---- Full screen: held keys, the end-of-lap box, the compositor ending ----
    mode_start "$mode" "$black_desktop"
    set_setting FullScreen True
    wl_start "$photos"
    first_layout "full-screen start"
    title="$(tree | jq -r "[$viewer_node][0].name")"
    [ -z "$title" ] || [ "$title" = null ] || fail "$mode: the full-screen title is '$title'"
    # Space held for 1.5 s: one new picture; Delete held for 1.2 s: one file to the trash.
    sleep 2.5  # the first picture's mark reaches the disk with a background save
    before="$(shown "$photos")"
    keys -P space -s 1500 -p space
    sleep 2.5
    after="$(shown "$photos")"
    echo "$mode: Space held 1.5 s: $before shown before, $after after"
    [ "$after" -eq $((before + 1)) ] || fail "$mode: holding Space showed $((after - before)) pictures"
    trash="$XDG_DATA_HOME/Trash/files"
    in_trash() { if [ -d "$trash" ]; then ls "$trash" | wc -l; else echo 0; fi; }
    trashed_before="$(in_trash)"
    keys -P Delete -s 1200 -p Delete
    sleep 1
    trashed=$(($(in_trash) - trashed_before))
    echo "$mode: Delete held 1.2 s: $trashed files to the trash"
    [ "$trashed" -eq 1 ] || fail "$mode: holding Delete trashed $trashed files"
    mv "$trash"/* "$photos/"  # back for the next mode (its entry stays removed in this list)

    # The end-of-lap box over the full-screen window: Enter closes it, and the keys work after.
    for _ in $(seq 12); do
        box_up && break
        key space
        sleep 0.3
    done
    wait_for 5 box_up || fail "$mode: no end-of-lap box"
    shot "$out/wayland-$mode-lap-box.png" >/dev/null
    key Return
    wait_for 5 box_gone || fail "$mode: Enter did not close the end-of-lap box"
    shot "$work/after-box.png" >/dev/null
    key space
    sleep 1
    shot "$out/wayland-$mode-after-box.png" >/dev/null
    cmp -s "$work/after-box.png" "$out/wayland-$mode-after-box.png" &&
        fail "$mode: Space did nothing after the end-of-lap box"
    echo "$mode: the end-of-lap box closed by Enter, Space works after it"

    # The About box over the full-screen window takes the keys the compositor leaves with the
    # viewer: Enter closes it, Escape too (the box's, never the viewer's end).
    about_up() { grep -q '"name": "About Korvane"' <<<"$(tree)"; }
    about_gone() { ! about_up; }
    pointer_start "$wl_pointer"
    for closing in Return Escape; do
        menu_at 640 100
        menu_key Settings "About ..."
        wait_for 5 about_up || fail "$mode: no About box (windows: $(tree | jq -r ".. | .name? // empty" | tr "\n" ";"); $(shot "$out/wayland-$mode-no-about.png"))"
        shot "$out/wayland-$mode-about.png" >/dev/null
        key "$closing"
        wait_for 5 about_gone || fail "$mode: $closing did not close the About box"
        kill -0 "$viewer" 2>/dev/null || fail "$mode: $closing at the About box ended the viewer"
    done
    echo "$mode: the About box over the full screen closed by Enter and by Escape"

    # The compositor ends under the viewer (a logout): the lap on screen is on disk.
    key space
    sleep 0.3
    key space
    sleep 0.3
    sway_stop
    expect_ended "$mode: the viewer outlived the compositor" 5
    saved="$(shown "$photos")"
    echo "$mode: compositor ended: $saved shown on disk (the last two presses among them)"
    [ "$saved" -ge 3 ] || fail "$mode: the lap was lost with the compositor ($saved shown on disk)"
done

# ---- A logout that ends the compositor and the viewer at once, keys still being worked off ----
# Whichever learns of the end first saves the lap, once; the viewer never crashes on the way out.
for mode in native xwayland; do
    for round in 1 2 3; do
        mode_start "$mode" "$black_desktop"
        wl_start "$photos"
        keys -k space -k space -k space -k space -k space -k space -k space -k space -k Right \
            -k Left -k space -k space
        kill -TERM "$viewer" 2>/dev/null || true
        sway_stop
        expect_ended "$mode, round $round: the viewer outlived the logout" 10
        "$list" check "$photos" | grep -q '^ok: ' || fail "$mode, round $round: the list is damaged"
        echo "$mode, round $round: compositor and viewer ended at once, status $ended_status"
    done
done

# ---- Scale 2, natively: the picture at device pixels ----
# A 1200 x 750 picture fits the 1280 x 800 device pixels of an output at scale 2 as it is: it must
# be shown at that size, one of its pixels to one of the output's, not fitted to 640 x 400 logical
# pixels and doubled.
mode_start native "$black_desktop" 'output HEADLESS-1 scale 2'
sharp="$work/sharp"
mkdir -p "$sharp"
"$probe" --photo "$sharp/s.png" 1200x750 5
wl_start "$sharp"
sleep 1
shot "$out/wayland-scale2.png" >/dev/null
got="$("$probe" --bbox-of "$out/wayland-scale2.png" 0 0 || true)"
box_near "$got" "40 25 1200 750" || fail "scale 2: the picture is lit at $got, not 40 25 1200 750"
echo "scale 2: lit at $got"
read -r gx gy _ _ <<<"$got"
device_sharp "scale 2" "$out/wayland-scale2.png" "$sharp/s.png" "$gx" "$gy"
key Escape
expect_closed "scale 2: Escape"

# A windowed start in the tiling layout: the compositor tells the window its scale once it is
# mapped, with no resize (the tile is the output's 640 x 400 points either way). The first picture
# is fitted to the 1280 x 800 device pixels, in every start, not to 640 x 400 in a quarter.
set_setting FullScreen False
large="$work/large"
mkdir -p "$large"
"$probe" --photo "$large/l.jpg" 3840x2160 7
want="$(fitted 3840 2160 0 0 1280 800)"
for start in 1 2 3 4 5 6; do
    wl_start "$large"
    wait_for 5 lit_is "scale2-windowed-$start" "$want" ||
        fail "scale 2, windowed start $start: the first picture is lit at" \
            "$(lit "$out/wayland-native-scale2-windowed-$start.png"), not $want"
    key Escape
    expect_closed "scale 2, windowed start $start: Escape"
done
echo "scale 2, windowed in the tiling layout: the first picture fitted to the device pixels in 6 of 6 starts"
sway_stop

# ---- Two outputs of two scales, natively ----
# 1280 x 800 at scale 1 beside 2560 x 1600 at scale 2 (1280 x 800 points each), the second in use:
# full screen opens there, not on the first output, and a 2400 x 1500 picture is shown at its own
# pixels. Moved to the first output and back, the window keeps its size in points but not in
# device pixels: the picture is fitted anew each time, never the other output's scaled.
mode_start native "$black_desktop" 'output HEADLESS-1 position 0 0' \
    'output HEADLESS-2 resolution 2560x1600 position 1280 0 scale 2'
swaymsg create_output >/dev/null
two_outputs() { [ "$(swaymsg -t get_outputs | jq length)" -eq 2 ]; }
wait_for 5 two_outputs || fail "sway made no second output"
swaymsg focus output HEADLESS-2 >/dev/null
# on_output NAME: the viewer's window is full screen on that output.
on_output() {
    tree | jq -e --arg o "$1" ".nodes[] | select(.name == \$o) | [$viewer_node] |
        length > 0 and .[0].fullscreen_mode == 1" >/dev/null
}
# output_shows NAME "X Y W H": a screenshot of that output shows the box lit.
output_shows() {
    grim -o "$1" "$out/wayland-$1-$2.png"
    box_near "$("$probe" --bbox-of "$out/wayland-$1-$2.png" 0 0 || true)" "$3"
}
twin="$work/twin"
mkdir -p "$twin"
"$probe" --photo "$twin/t.png" 2400x1500 6
set_setting FullScreen True
wl_start "$twin"
wait_for 10 on_output HEADLESS-2 ||
    fail "full screen did not open on the output in use: $(tree | jq -c "[$viewer_node][0].rect")"
wait_for 10 output_shows HEADLESS-2 first "80 50 2400 1500" ||
    fail "on the output at scale 2 the picture is not at its own 2400 x 1500 pixels"
device_sharp "scale 2, second output" "$out/wayland-HEADLESS-2-first.png" "$twin/t.png" 80 50
echo "two outputs: full screen on the one in use (HEADLESS-2), the picture at its own pixels"
swaymsg "[app_id=\"io.github.korvane.Korvane\"] move container to output HEADLESS-1" >/dev/null
wait_for 10 on_output HEADLESS-1 || fail "the window did not move to the first output"
wait_for 10 output_shows HEADLESS-1 moved "0 0 1280 800" ||
    fail "moved to the output at scale 1, the picture is not fitted to its 1280 x 800 pixels"
swaymsg "[app_id=\"io.github.korvane.Korvane\"] move container to output HEADLESS-2" >/dev/null
wait_for 10 on_output HEADLESS-2 || fail "the window did not move back to the second output"
wait_for 10 output_shows HEADLESS-2 back "80 50 2400 1500" ||
    fail "moved back to scale 2, the picture is not fitted anew (lit at" \
        "$("$probe" --bbox-of "$out/wayland-HEADLESS-2-back.png" 0 0 || true))"
device_sharp "scale 2, moved back" "$out/wayland-HEADLESS-2-back.png" "$twin/t.png" 80 50
echo "two outputs: moved to scale 1 and back to 2, the picture fitted anew each time"
swaymsg "[app_id=\"io.github.korvane.Korvane\"] focus" >/dev/null  # (a moved window keeps none)
key Escape
expect_closed "two outputs: Escape"
set_setting FullScreen False
sway_stop
echo "wayland e2e passed"
