#!/usr/bin/env bash
# Pictures of the further formats on a real X desktop: a folder with one picture of each (WebP,
# HEIC, HEIF, a 10-bit AVIF, JPEG XL, TIFF), made by Debian's encoders from one photo, and the
# setting "More formats" on. Every picture is shown fitted to the window (screenshots), none is
# dropped from the list, the process stays alive; without the setting they are not listed. Then a
# walk, Right and back Left, through a picture of every format and profile (untagged, Adobe RGB,
# CMYK with and without a profile, grey with a profile, animated, 16-bit): each is shown whole in
# the colours transicc (or, for CMYK without a profile, ImageMagick) gives for it, both halves and
# the four corners, whatever was shown before it.
#   formats_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

pics="$work/pics"
mkdir -p "$pics"
"$probe" --photo "$work/photo.png" 2400x1600 5
cwebp -quiet -q 85 "$work/photo.png" -o "$pics/a.webp"
heif-enc -q 60 "$work/photo.png" -o "$pics/b.heic" >/dev/null
cp "$pics/b.heic" "$pics/c.heif"
avifenc -s 10 -d 10 "$work/photo.png" "$pics/d.avif" >/dev/null
cjxl -d 1.5 "$work/photo.png" "$pics/e.jxl" >/dev/null 2>&1
convert "$work/photo.png" "$pics/f.tif"

x_session_start 1280x800

# Without the setting none is listed, and the walk says how many it left out.
scan="$("$list" scan "$pics")"
grep -q '^Listed: 0 ' <<<"$scan" && grep -q '^Other formats: 6 ' <<<"$scan" ||
    fail "the further formats were not left out and counted: $scan"
rm -f "$pics/_random.dat"

set_setting cfgMoreFormats True
start_viewer "$pics"
for i in 1 2 3 4 5 6; do
    wait_for 5 expect_fitted "picture $i" "$out/formats-$i.png" 2400 1600 ||
        fail "picture $i is not shown fitted: $out/formats-$i.png"
    want="$(fitted 2400 1600 $(window_box))"
    kill -0 "$viewer" 2>/dev/null || fail "the viewer ended on picture $i"
    [ "$i" -lt 6 ] && { xdotool key space; sleep 0.5; }  # the next of the lap, at random
done
further_mapped | grep -qx KorvaneFormats || fail "the further formats' library is not loaded"
close_viewer
dump="$("$list" dump "$pics")"
echo "$dump"
[ "$(echo "$dump" | tail -n 1 | sed 's/.*entries=//')" -eq 6 ] || fail "not six entries"
[ "$(echo "$dump" | sed '$d' | awk '$3 == 1' | wc -l)" -eq 0 ] || fail "a picture was dropped"
[ "$(echo "$dump" | sed '$d' | awk '$2 == 1' | wc -l)" -eq 6 ] || fail "not every picture was shown"
echo "formats: WebP, HEIC, HEIF, 10-bit AVIF, JPEG XL and TIFF each shown fitted ($want), none dropped"

# ---- Every format and profile, whole and in its colours, whatever came before ----------------
source "$(dirname "${BASH_SOURCE[0]}")/formats_lib.sh"
walk="$work/walk"
mkdir -p "$walk"
for row in plain.webp:webp turned.webp:turned-webp turned.avif:turned-avif plain.heic:heic deep.avif:avif plain.jxl:jxl plain.tif:tif \
    deep.png:png16 plain.jpg:jpg anim.webp:anim adobe.webp:adobe-webp adobe.jxl:adobe-jxl \
    adobe.heic:adobe-heic adobe.jpg:adobe-jpg cmyk.jpg:cmyk swop.jpg:swop grey.jpg:grey; do
    make_picture "${row%%:*}" "${row#*:}"
done
rm -f "$walk"/src-*.png "$walk"/adobe-*.png "$walk/as-srgb.png"

set_setting AlertLast False  # the end of the lap's box would take the keys of the walk back

start_viewer "$walk"
walk_both_ways formats
close_viewer
echo "formats: a walk Right and back Left through ${names[*]}: each shown whole in its colours (8 points within 3 levels)"
