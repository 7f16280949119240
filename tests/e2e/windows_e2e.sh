#!/usr/bin/env bash
# The Windows viewer under Wine on a real X server with a window manager, driven as a user would
# (xdotool), judged by screenshots and by the files on disk: the first picture full screen and
# windowed, Space, Right, Left, Enter, Delete (into the recycle bin), Up (into __stasis), the popup
# menu's "Close", the lap kept from one start to the next and through Linux's update, a folder
# dropped on the window, names outside the ANSI code page and a path past 300 characters, a
# temporary folder named outside it, a Delete the recycle bin cannot take, Ctrl+Z back from the
# bin, a start without a temporary folder, 150 %, and the end of the Windows session.
#   windows_e2e.sh KORVANE_EXE KORVANE_LIST SCREEN_PROBE OUT_DIR
# KORVANE_LIST and SCREEN_PROBE are the Linux build's: they read the Windows-written list file and
# the screen. WINEPREFIX names a prefix made beforehand, with its server running.
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
source "$here/wine_session.sh"
e2e_begin "$@"
# The viewer's temporary folder, trash and settings live in the prefix; its home is the test's.
trash="$XDG_DATA_HOME/Trash"

# entry_lines: the list file's entries with their marks ("INDEX SHOWN REMOVED NAME").
entry_lines() { "$list" dump "$photos/_random.dat" | grep -v '^unshown='; }
shown_count() { entry_lines | awk '$2 == 1' | wc -l; }

# The picture the window shows is one of these, each of its own colours, all 1600 x 1200 (4:3);
# three lie in folders named in Cyrillic, Chinese and emoji (Wine hands such names to a Windows
# program only from a UTF-8 locale).
export LC_ALL=C.UTF-8
x_session_start 1280x800
wine_session_start
photos="$work/photos"
mkdir -p "$photos/Фото" "$photos/写真" "$photos/😀"
for i in 1 2 3 4 5 6; do "$probe" --photo "$photos/p$i.jpg" 1600x1200 "$i"; done
mv "$photos/p3.jpg" "$photos/Фото/"
mv "$photos/p4.jpg" "$photos/写真/"
mv "$photos/p5.jpg" "$photos/😀/"
"$probe" --photo "$photos/q.png" 1600x1200 9

# ---- The first picture, full screen and windowed -------------------------------------------------
set_setting FullScreen True
set_setting cfgShowMsg False  # the screenshots compare pictures, without the status line
start_viewer "$photos"
[ -f "$photos/_random.dat" ] || fail "the first start wrote no list file"
wait_for 10 expect_box "full screen" "$out/win-fullscreen.png" "$(fitted 1600 1200 0 0 1280 800)" ||
    fail "the first picture is not fitted to the full screen (the X window: $(window_box);" \
        "$(xprop -id "$(viewer_window)" _NET_WM_STATE 2>/dev/null || true))"
echo "full screen: the first picture fitted to 1280 x 800 (win-fullscreen.png)"
title="$(xprop -id "$(viewer_window)" _NET_WM_NAME WM_NAME)"
echo "$title" | grep -qi 'korvane' && fail "the full-screen title is not empty: $title"

xdotool key Return
wait_for 10 expect_fitted "windowed" "$out/win-windowed.png" 1600 1200 ||
    fail "Enter did not lay the picture out for the window"
read -r _ _ ww wh <<<"$(window_box)"
[ "$ww" -lt 1280 ] || fail "Enter left the window full screen ($ww x $wh)"
echo "Enter: windowed, the picture fitted to the window's $ww x $wh (win-windowed.png)"
xdotool key Return
wait_for 10 expect_box "full screen again" "$out/win-fullscreen-again.png" \
    "$(fitted 1600 1200 0 0 1280 800)" || fail "Enter did not go back to full screen"
echo "Enter: full screen again (win-fullscreen-again.png)"

# ---- Space, Right, Left ------------------------------------------------------------------------
before="$(shot win-before-space)"
xdotool key space
after="$(shot_changed win-after-space "$before")" || fail "Space did not change the picture"
echo "Space: another picture (win-after-space.png)"
xdotool key Right
right="$(shot_changed win-right "$after")" || fail "Right did not change the picture"
xdotool key Left
shot_like win-left "$after" ||
    fail "Left did not come back to the picture before Right ($(rmse "$after" "$out/win-left.png"))"
echo "Right then Left: back at the same picture (win-right.png, win-left.png)"

# ---- Delete: into the recycle bin; Up: into __stasis ------------------------------------------
present() {
    find "$photos" -path "$photos/__stasis" -prune -o -type f \( -name 'p[0-9].jpg' -o -name q.png \) \
        -print | wc -l
}
# (a check wait_for repeats: the count is taken anew each time)
present_is() { [ "$(present)" -eq "$1" ]; }
[ "$(present)" -eq 7 ] || fail "pictures missing before Delete"
xdotool key Delete
wait_for 10 present_is 6 || fail "Delete left every picture in the folder"
trashed="$(ls "$trash/files" 2>/dev/null || true)"
[ -n "$trashed" ] || fail "Delete sent nothing to the recycle bin ($trash)"
grep -q "^Path=" "$trash/info/$trashed.trashinfo" || fail "the recycle bin does not know where $trashed came from"
echo "Delete: $trashed gone from the folder, in Wine's recycle bin ($trash/files)"
sleep 1
xdotool key Up
wait_for 10 present_is 5 || fail "Up left every picture in the folder"
stashed="$(ls "$photos/__stasis" 2>/dev/null || true)"
[ "$(echo "$stashed" | grep -c .)" -eq 1 ] || fail "Up put nothing into __stasis"
echo "Up: $stashed moved into __stasis"
sleep 1
shot win-after-cull >/dev/null

# ---- The popup menu: a right click, then "Close" ------------------------------------------------
open_menu
more_than_one_shown() { [ "$(windows_shown)" -gt 1 ]; }
wait_for 10 more_than_one_shown || fail "the menu the viewer told of is not on the screen"
shot win-menu >/dev/null
read -r _ mx my mw mh <<<"$(shown_windows | tail -1)"
echo "menu: ${mw} x ${mh} at $mx,$my (win-menu.png)"
menu_height_at_100="$mh"
menu_click Close
expect_closed '"Close" in the menu'
echo '"Close": the viewer ended cleanly'

# ---- The lap, as the Linux tool reads the Windows-written list ------------------------------------
"$list" check "$photos/_random.dat" >/dev/null || fail "the list file written on Windows is not sound"
entry_lines >"$work/entries-1"
shown="$(shown_count)"
removed="$(awk '$3 == 1' "$work/entries-1" | wc -l)"
[ "$removed" -eq 2 ] || fail "the list marks $removed entries removed, not the two culled"
# At least three pictures were seen: the first, Space's and Right's (the pictures after Delete and
# Up are the next in list order, which may be among them: the first is a random one).
[ "$shown" -ge 3 ] || {
    cat "$work/entries-1"
    fail "the list marks $shown entries shown, not the three seen at least"
}
[ "$(wc -l <"$work/entries-1")" -eq 7 ] || fail "the list does not hold the 7 pictures"
grep -q '\\' "$work/entries-1" && fail "entries hold backslashes: Linux would not find them"
echo "list after close: $shown shown, $removed removed ($("$list" check "$photos/_random.dat"))"

# Linux's update of the same tree (a disk or a share opened there) finds the Windows entries as its
# own pictures: it adds none again and marks none gone.
"$list" update "$photos" >/dev/null
entry_lines | diff "$work/entries-1" - ||
    fail "Linux's update changed the list Windows wrote (7 entries and their marks)"
echo "Linux's update: the 7 entries and every mark as Windows left them"

# The next start goes on with the lap: nothing unmarked, one more picture shown at most.
start_viewer "$photos"
xdotool key Escape
expect_closed "Escape"
entry_lines >"$work/entries-2"
awk 'NR == FNR { if ($2 == 1) seen[$1] = 1; next } ($1 in seen) && $2 != 1 { bad = 1 } END { exit bad }' \
    "$work/entries-1" "$work/entries-2" || fail "the second start lost marks of the first"
[ "$(wc -l <"$work/entries-2")" -eq 7 ] ||
    fail "the start after Linux's update changed the number of entries ($(wc -l <"$work/entries-2"))"
echo "second start: every mark of the first kept ($(shown_count) shown), still 7 entries"

# ---- A folder dragged from a Linux program and dropped on the window becomes the root -----------
# The drag is the X11 one of a file manager (text/uri-list); Wine hands it to the program as
# Windows drops a folder from Explorer. The folder's name is outside the code page.
set_setting FullScreen False
mkdir -p "$work/Фото dropped"
for i in 1 2; do "$probe" --photo "$work/Фото dropped/d$i.jpg" 800x600 "$((i + 4))"; done
start_viewer "$photos"
"$probe" --drag-source "$work/Фото dropped" &
source_pid=$!
source_up() { xdotool search --name korvane-drag-source >/dev/null 2>&1; }
wait_for 10 source_up || fail "the drag source showed no window"
xdotool mousemove 60 40
sleep 0.3
xdotool mousedown 1
for point in "90 60" "200 200" "400 300" "600 380" "640 400"; do
    sleep 0.3
    xdotool mousemove $point
done
sleep 0.5
xdotool mouseup 1
dropped_listed() { [ "$("$list" dump "$work/Фото dropped" 2>/dev/null | grep -vc '^unshown=')" -eq 2 ]; }
wait_for 15 dropped_listed || fail "the dropped folder did not become the root (no list of its 2 pictures)"
wait "$source_pid" 2>/dev/null || true
kill -0 "$viewer" 2>/dev/null || fail "the drop ended the viewer"
echo "drop: the folder 'Фото dropped' dragged onto the window became the root (its list written)"
# The press on the drag source gave it the focus, and it has ended: the user comes back to the
# viewer before its key.
xdotool windowactivate "$(viewer_window)" >/dev/null 2>&1 || true
wait_for 5 in_front || fail "the viewer did not come to the front after the drop"
xdotool key Escape
expect_closed "Escape after the drop"
set_setting FullScreen True

# ---- Names outside the ANSI code page, a path past 300 characters --------------------------------
# The root named in three scripts on the command line; below it a picture in a Cyrillic folder and
# one at the end of a path over 300 characters, named in emoji and Cyrillic. Both are walked,
# shown and recycled.
photos="$work/Фото 写真 😀 a root whose name is long enough to take its pictures past 300 characters"
deep="$photos/猫"
for i in 1 2 3 4; do deep="$deep/a-folder-with-a-rather-long-name-number-$i-on-the-way"; done
mkdir -p "$photos/Кот" "$deep"
"$probe" --photo "$photos/Кот/кот.jpg" 1600x1200 2
"$probe" --photo "$deep/🐱 кот.jpg" 1600x1200 5
long="$(win_path "$deep/🐱 кот.jpg")"
[ "${#long}" -gt 300 ] || fail "the long path has only ${#long} characters"
start_viewer "$photos"
[ "$(entry_lines | wc -l)" -eq 2 ] || fail "the walk did not list both pictures: $(entry_lines)"
wait_for 10 expect_box "a picture in a Cyrillic or long path" "$out/win-unicode-1.png" \
    "$(fitted 1600 1200 0 0 1280 800)" || fail "the first picture of the Unicode tree is not shown"
xdotool key space
sleep 1.5
wait_for 10 expect_box "the other picture" "$out/win-unicode-2.png" \
    "$(fitted 1600 1200 0 0 1280 800)" || fail "the second picture of the Unicode tree is not shown"
differs "$out/win-unicode-1.png" "$out/win-unicode-2.png" ||
    fail "Space did not show the other picture of the Unicode tree"
echo "Unicode names: both pictures walked and shown, one at a path of ${#long} characters"
cats_in_bin() { ls "$trash/files" 2>/dev/null | grep -c 'кот' || true; }
trash_holds() { [ "$(cats_in_bin)" -eq "$1" ]; }
for n in 1 2; do
    xdotool key Delete
    wait_for 10 trash_holds "$n" || fail "Delete number $n sent no picture of the" \
        "Unicode tree to the recycle bin ($(shot win-unicode-delete-$n); left: $(find "$photos" -name '*.jpg'); bin: $(ls "$trash/files"))"
    sleep 1
done
[ -z "$(find "$photos" -name '*.jpg')" ] || fail "pictures of the Unicode tree are still in place"
echo "Unicode names: both pictures in the recycle bin, the long one included"
xdotool key Escape
expect_closed "Escape after the Unicode tree"

# ---- Files named as devices (made on Linux) --------------------------------------------------------
# CON.jpg and aux.png are files, not the console and the auxiliary port: each is shown; Delete on
# one says why the bin cannot take it, and the file and its entry stay; Up sets the other aside.
devices="$work/devices"
mkdir -p "$devices"
"$probe" --photo "$devices/CON.jpg" 1600x1200 3
"$probe" --photo "$devices/aux.png" 1600x1200 6
start_viewer "$devices" KORVANE_SHOWN_LOG="$(win_path "$work/devices.shown")"
xdotool key space
sleep 1.5
both_shown() { [ "$(tr -d '\r' <"$work/devices.shown" 2>/dev/null | sort -u | wc -l)" -eq 2 ]; }
wait_for 10 both_shown || fail "the files named as devices were not both shown (told:" \
    "$(tr -d '\r' <"$work/devices.shown" 2>/dev/null | tr '\n' ' '); $(shot win-devices))"
current="$(tr -d '\r' <"$work/devices.shown" | tail -n 1)"
xdotool key Delete
sleep 1.5
[ -f "$devices/$current" ] || fail "Delete took $current, named as a device, away"
other=CON.jpg
[ "$current" = CON.jpg ] && other=aux.png
xdotool key Right
sleep 1.5
xdotool key Up
wait_for 10 test -f "$devices/__stasis/$other" || fail "Up did not set $other aside"
xdotool key Escape
expect_closed "Escape after the files named as devices"
"$list" dump "$devices" | grep -qx "[0-9]* [01] 0 $current" || fail "Delete dropped the entry of $current"
echo "files named as devices: both shown, Delete of $current refused and kept, Up set $other aside"

# ---- A Delete the recycle bin cannot take -----------------------------------------------------------
# The trash is a file here, not a folder: the bin takes nothing. The picture stays, and the status
# line says why; should the shell ask whether to delete for good, the answer is no.
photos="$work/nobin"
mkdir -p "$photos"
for i in 1 2 3; do "$probe" --photo "$photos/n$i.jpg" 1600x1200 "$i"; done
mv "$trash" "$trash.kept"
printf 'not a folder' >"$trash"
set_setting cfgShowMsg True
start_viewer "$photos"
xdotool key Delete
for _ in $(seq 50); do
    # A question of the shell's own: No.
    if [ "$(windows_shown)" -gt 1 ]; then
        shot win-nobin-question >/dev/null
        xdotool key n
        sleep 1
    fi
    sleep 0.1
done
[ "$(find "$photos" -name 'n*.jpg' | wc -l)" -eq 3 ] ||
    fail "a Delete the recycle bin could not take destroyed the picture"
removed="$(entry_lines | awk '$3 == 1' | wc -l)"
[ "$removed" -eq 0 ] || fail "the entry of a picture the bin did not take was marked removed"
echo "Delete without a usable recycle bin: the picture stays, its entry too"
# Asked again, Yes: deleted for good, as the user said. Nothing is left in a bin to bring back, so
# no undo step stays to blame the bin later.
xdotool key Delete
answered=0
for _ in $(seq 50); do
    if [ "$(windows_shown)" -gt 1 ]; then
        xdotool key y
        answered=1
        break
    fi
    sleep 0.1
done
[ "$answered" = 1 ] || fail "the shell did not ask whether to delete for good"
two_left() { [ "$(find "$photos" -name 'n*.jpg' | wc -l)" -eq 2 ]; }
wait_for 10 two_left || fail "Yes to deleting for good left the picture"
sleep 1
open_menu
menu_lines | grep -q '^item [-0-9]* [-0-9]* [0-9]* [0-9]* 0 Undo$' ||
    fail "a picture deleted for good left an undo step ($(menu_lines | grep ' Undo'))"
xdotool key Escape  # (the menu)
sleep 0.5
echo "Delete for good, answered Yes: the picture gone, no undo step"
xdotool key Escape
expect_closed "Escape after the refused Delete"
rm -f "$trash"
mv "$trash.kept" "$trash"
set_setting cfgShowMsg False

# ---- Ctrl+Z brings a deleted picture back from the recycle bin -----------------------------------
photos="$work/undo"
mkdir -p "$photos"
for i in 1 2 3; do "$probe" --photo "$photos/u$i.jpg" 1600x1200 "$i"; done
# Another file of the same name in the bin, sent before: never the one to come back.
mkdir -p "$work/other"
"$probe" --photo "$work/other/u1.jpg" 800x600 7
"$probe" --photo "$work/other/u2.jpg" 800x600 7
"$probe" --photo "$work/other/u3.jpg" 800x600 7
for i in 1 2 3; do
    mv "$work/other/u$i.jpg" "$trash/files/u$i.jpg"
    printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T00:00:00\n' "$work/other/u$i.jpg" \
        >"$trash/info/u$i.jpg.trashinfo"
done
set_setting cfgShowMsg True
undo_present_is() { [ "$(find "$photos" -name 'u*.jpg' | wc -l)" -eq "$1" ]; }
start_viewer "$photos"
xdotool key Delete
wait_for 10 undo_present_is 2 || fail "Delete left the picture in place"
gone="$(cd "$photos" && for i in 1 2 3; do [ -e "u$i.jpg" ] || echo "u$i.jpg"; done)"
sleep 1
xdotool key ctrl+z
wait_for 10 undo_present_is 3 ||
    fail "Ctrl+Z did not bring $gone back from the recycle bin ($(shot win-undo-failed))"
cmp -s "$photos/$gone" "$work/other/$gone" && fail "Ctrl+Z brought back another $gone"
echo "Ctrl+Z after Delete: $gone back from the recycle bin, the one sent (not another of its name)"
xdotool key Escape
expect_closed "Escape after Ctrl+Z"
[ "$(entry_lines | awk '$3 == 1' | wc -l)" -eq 0 ] || fail "the entry of the picture brought back stays removed"

# ---- The further formats, behind "More formats" ----------------------------------------------------
# Without the setting a WebP is left out, and the status line says where the setting is that
# takes it in: on the first start on a folder with one, the line is wider than without it. The
# picture is smaller than the screen: the rows above it hold the status line alone.
photos="$work/formats"
mkdir -p "$photos"
"$probe" --photo "$photos/f.jpg" 1000x700 5
for run in plain webp; do
    if [ "$run" = webp ]; then
        rm -f "$photos/_random.dat"  # a first start again: the walk meets the WebP
        convert "$photos/f.jpg" "$photos/g.webp"
    fi
    start_viewer "$photos"
    settled_shot "win-formats-$run" >/dev/null || fail "the screen never settled on $photos"
    xdotool key Escape
    expect_closed "Escape on the folder $run"
    convert "$out/win-formats-$run.png" -crop 1280x50+0+0 +repage "$out/win-formats-$run-line.png"
done
plain_line="$("$probe" --bbox-of "$out/win-formats-plain-line.png" || true)"
webp_line="$("$probe" --bbox-of "$out/win-formats-webp-line.png" || true)"
read -r _ _ plain_width _ <<<"$plain_line"
read -r _ _ webp_width _ <<<"$webp_line"
[ "${plain_width:-0}" -gt 20 ] && [ "${webp_width:-0}" -gt $((plain_width + 100)) ] ||
    fail "the status line did not point to \"More formats\": '$plain_line', with the WebP '$webp_line'"
[ "$(entry_lines | wc -l)" -eq 1 ] || fail "the WebP was listed without \"More formats\""
echo "a WebP left out: the status line points to the setting ($plain_width, then $webp_width pixels wide)"
set_setting cfgShowMsg False

# With the setting, a walk Right and back Left through a WebP (one turned by its EXIF orientation),
# a HEIC, a 10-bit AVIF (one turned by its irot box), a TIFF, a JPEG XL, and a JPEG and a WebP tagged
# Adobe RGB (1998): each shown whole, the right way up, in the colours transicc gives for it
# (within 3 levels, both halves and the four corners).
source "$here/formats_lib.sh"
walk="$work/walk"
mkdir -p "$walk"
for row in plain.webp:webp turned.webp:turned-webp plain.heic:heic deep.avif:avif plain.tif:tif \
    turned.avif:turned-avif plain.jxl:jxl adobe.jpg:adobe-jpg adobe.webp:adobe-webp; do
    make_picture "${row%%:*}" "${row#*:}"
done
rm -f "$walk"/src-*.png "$walk"/adobe-*.png
set_setting cfgMoreFormats True
set_setting AlertLast False  # the end of the lap's box would take the keys of the walk back
# A copy of the libraries an earlier run left in the temporary folder (killed, say) goes at the
# next start; this run's own goes when it ends, though its exit unloads nothing.
copies() { find "$WINEPREFIX/drive_c/users" -path '*/Temp/*' -name 'Korvane*.dll.*' 2>/dev/null; }
temp_dir="$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -name Temp | head -n 1)"
[ -n "$temp_dir" ] || fail "the prefix has no temporary folder"
printf 'left by a kill' >"$temp_dir/KorvaneFormats.dll.Ab3xYz"
start_viewer "$walk"
walk_both_ways win
[ ! -e "$temp_dir/KorvaneFormats.dll.Ab3xYz" ] || fail "an earlier run's copy of the library stayed"
xdotool key Escape
expect_closed "Escape after the walk"
wait_for 5 test -z "$(copies)" || fail "the libraries' copies stayed in the temporary folder: $(copies)"
[ "$("$list" dump "$walk" | tail -n 1 | sed 's/.*entries=//')" -eq "${#names[@]}" ] ||
    fail "the list on Windows does not hold the ${#names[@]} pictures"
echo "More formats on Windows: a walk Right and back Left through ${names[*]}: each whole, the right way up, in its colours"
set_setting cfgMoreFormats False
set_setting AlertLast True

# ---- A temporary folder named outside the code page --------------------------------------------------
# Where the imaging library is written out and the single-instance lock lies.
mkdir -p "$work/Иван"
# The prefix outlives the test: its own temporary folder comes back however the test ends.
saved_temp="$(wine_run reg query 'HKCU\Environment' /v TEMP 2>/dev/null | tr -d '\r' |
    awk '$1 == "TEMP" { $1 = $2 = ""; sub(/^ +/, ""); print }')"
[ -n "$saved_temp" ] || fail "the prefix has no TEMP to come back to"
set_temp() {
    local name
    for name in TEMP TMP; do
        wine_run reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "$1" /f >/dev/null 2>&1
    done
}
trap 'set_temp "$saved_temp"; wine_server -k 2>/dev/null || true; e2e_cleanup' EXIT
set_temp "$(win_path "$work/Иван")"
photos="$work/photos"
start_viewer "$photos"
wait_for 10 expect_box "a start with %TEMP% named Иван" "$out/win-temp-ivan.png" \
    "$(fitted 1600 1200 0 0 1280 800)" || fail "no picture with the temporary folder named Иван"
ls "$work/Иван" | grep -q 'korvane.lock' || fail "the viewer did not use the temporary folder Иван"
xdotool key Escape
expect_closed "Escape with %TEMP% named Иван"
echo "%TEMP% named Иван: the first picture shown, the lock in that folder"

# No temporary folder at all: the imaging library has nowhere to go, and the start cannot go on. A
# Windows program's standard error reaches nobody: a box says why, and the program ends with 1.
set_temp "$(win_path "$work/gone/Иван")"
wine_run "$korvane" "$(win_path "$photos")" &
viewer=$!
shown_up() { [ -n "$(viewer_window)" ]; }
wait_for 20 shown_up || fail "a start without a temporary folder showed nothing"
read -r _ _ _ bw bh <<<"$(shown_windows | head -1)"
[ "$bw" -lt 1000 ] || fail "a start without a temporary folder showed a window, not a box ($bw x $bh)"
shot win-no-temp >/dev/null
xdotool windowactivate "$(viewer_window)" >/dev/null 2>&1 || true
xdotool key Return
expect_gone "the box about the failed start did not end the program" 10
[ "$ended_status" -eq 1 ] || fail "the failed start ended with status $ended_status, not 1"
echo "no temporary folder: a box of $bw x $bh says why (win-no-temp.png), the program ends with 1"
set_temp "$saved_temp"

# ---- A screen at 150 % -------------------------------------------------------------------------------
# Windows at 144 dots per inch: the picture, smaller than the screen in its pixels, is shown at
# one of its pixels to one of the screen's (1000 x 700 of the 1280 x 800), not fitted to the 853 x
# 533 points of the screen and scaled up by 1.5.
set_dpi() {
    wine_run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    # Wine takes the system's DPI when its server starts.
    wine_server -k 2>/dev/null || true
    wine_server -w
    wine_server -p
}
trap 'set_temp "$saved_temp"; set_dpi 96; wine_server -k 2>/dev/null || true; e2e_cleanup' EXIT
set_dpi 144
photos="$work/dpi"
mkdir -p "$photos"
"$probe" --photo "$photos/d.jpg" 1000x700 3
start_viewer "$photos"
wait_for 10 expect_box "at 150 %" "$out/win-150.png" "$(fitted 1000 700 0 0 1280 800)" ||
    fail "at 150 % the picture is not shown at its own 1000 x 700 pixels"
device_sharp "at 150 %" "$out/win-150.png" "$photos/d.jpg" 140 50
# The scale did take: the menu is half as large again as at 100 %.
open_menu
wait_for 10 more_than_one_shown || fail "the menu the viewer told of at 150 % is not on the screen"
read -r _ _ _ _ mh <<<"$(shown_windows | tail -1)"
[ "$((mh * 10))" -ge "$((menu_height_at_100 * 14))" ] ||
    fail "at 150 % the menu is $mh high, at 100 % it was $menu_height_at_100: no scale took"
xdotool key Escape
wait_for 5 menu_gone || fail "Escape left the menu open at 150 %"
xdotool key Escape
expect_closed "Escape at 150 %"
set_dpi 96
echo "150 %: the picture at one of its pixels to one of the screen's (win-150.png)"

# ---- The end of the Windows session saves the lap --------------------------------------------
# A folder of its own, large enough that no lap ends here; the keys are pressed just before the
# session ends, sooner than a background save would take them.
photos="$work/session"
mkdir -p "$photos"
for i in $(seq 12); do "$probe" --photo "$photos/s$i.jpg" 800x600 "$i"; done
start_viewer "$photos"
sleep 3
before_end="$(shown_count)"
for _ in 1 2 3; do xdotool key space; sleep 0.3; done
wine_run wineboot --end-session >/dev/null 2>&1 || true
# Windows ends what is left of a program once it has answered the session's end: Qt only asks its
# loop to quit then, so the viewer is as likely to be ended by Wine (a kill's status) as by itself.
expect_gone "the end of the session did not end the viewer" 20
case "$ended_status" in
0 | 137) ;;
*) fail "the viewer ended with status $ended_status at the end of the session" ;;
esac
after_end="$(shown_count)"
[ "$after_end" -eq 4 ] ||
    fail "the end of the session did not save the lap ($before_end shown before the keys, $after_end after, not 4)"
echo "end of the session: the lap saved ($before_end shown before three presses of Space, $after_end after)"
echo "windows e2e: done in ${SECONDS} s"
