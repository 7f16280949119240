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
gs=/usr/share/color/icc/ghostscript
walk="$work/walk"
mkdir -p "$walk"
# Four flat quarters (top left, top right, bottom left, bottom right), colours every profile here
# can hold. Each picture is its own width, which tells on screen which one is shown.
quarter_colours=("180 80 70" "70 150 90" "60 90 170" "200 200 190")
quarters() {  # WIDTH FILE
    local half=$(($1 / 2)) c=()
    for q in 0 1 2 3; do c+=("xc:rgb($(tr ' ' , <<<"${quarter_colours[$q]}"))"); done
    convert \( -size "${half}x200" "${c[0]}" "${c[1]}" +append \) \
        \( -size "${half}x200" "${c[2]}" "${c[3]}" +append \) -append "PNG24:$2"
}
# at FILE: what ImageMagick reads at the middle of each quarter, one line each.
at() {
    local w h
    read -r w h < <(identify -format '%w %h\n' "$1[0]")
    for xy in "$((w / 4)) $((h / 4))" "$((3 * w / 4)) $((h / 4))" "$((w / 4)) $((3 * h / 4))" \
        "$((3 * w / 4)) $((3 * h / 4))"; do
        read -r x y <<<"$xy"
        convert "$1[0]" -crop "1x1+$x+$y" -depth 8 txt:- | tail -n 1 | sed 's/^[^(]*(\([^)]*\)).*/\1/' |
            tr , ' '
    done
}
# through PROFILE: transicc's sRGB for each line of numbers (RGB or grey 0-255, CMYK percent).
through() { transicc -i "$1" -o '*sRGB' -t0 -n 2>/dev/null | awk '{ printf "%d %d %d\n", $1 + 0.5, $2 + 0.5, $3 + 0.5 }' |
    awk '{ for (i = 1; i <= 3; i++) $i = $i < 0 ? 0 : $i > 255 ? 255 : $i; print }'; }
percent() { awk '{ printf "%f %f %f %f\n", $1 / 2.55, $2 / 2.55, $3 / 2.55, $4 / 2.55 }'; }

names=()
make_picture() {  # NAME KIND (how it is made; the reference follows from it)
    local i=${#names[@]} name="$1" kind="$2"
    local w=$((640 - 16 * i)) src="$walk/src-$i.png" adobe="$walk/adobe-$i.png" f="$walk/$1"
    quarters "$w" "$src"
    convert "$src" -profile "$gs/a98.icc" "PNG24:$adobe"
    case "$kind" in
    webp) cwebp -quiet -lossless "$src" -o "$f" ;;
    heic) heif-enc -q 95 "$src" -o "$f" >/dev/null ;;
    avif) avifenc -s 10 -d 10 --min 0 --max 0 "$src" "$f" >/dev/null 2>&1 ;;
    jxl) cjxl -d 0 "$src" "$f" >/dev/null 2>&1 ;;
    tif) convert "$src" "$f" ;;
    png16) convert "$src" -depth 16 "PNG48:$f" ;;
    jpg) convert "$src" -quality 98 "$f" ;;
    anim) img2webp -lossless "$src" "$src" -o "$f" >/dev/null 2>&1 ;;
    adobe-webp) cwebp -quiet -lossless -metadata icc "$adobe" -o "$f" ;;
    adobe-jxl) cjxl -d 0 "$adobe" "$f" >/dev/null 2>&1 ;;
    adobe-heic) heif-enc -q 95 "$adobe" -o "$f" >/dev/null ;;
    adobe-jpg) convert "$adobe" -quality 98 "$f" ;;
    cmyk) convert "$src" -colorspace CMYK -quality 98 "$f" ;;
    swop) convert "$src" -profile "$gs/srgb.icc" -profile "$gs/default_cmyk.icc" -quality 98 "$f" ;;
    grey) convert "$src" -colorspace Gray -profile "$gs/ps_gray.icc" -quality 98 "$f" ;;
    esac
    case "$kind" in
    adobe-*) at "$src" | through "$gs/a98.icc" ;;
    cmyk) convert "$f" -colorspace sRGB "PNG24:$walk/as-srgb.png" && at "$walk/as-srgb.png" ;;
    swop) at "$f" | percent | through "$gs/default_cmyk.icc" ;;
    grey) at "$f" | awk '{ print $1 }' | through "$gs/ps_gray.icc" ;;
    *) printf '%s\n' "${quarter_colours[@]}" ;;
    esac >"$walk/$name.want"
    [ "$(wc -l <"$walk/$name.want")" -eq 4 ] || fail "no reference colours for $name"
    names+=("$name")
}
for row in plain.webp:webp plain.heic:heic deep.avif:avif plain.jxl:jxl plain.tif:tif \
    deep.png:png16 plain.jpg:jpg anim.webp:anim adobe.webp:adobe-webp adobe.jxl:adobe-jxl \
    adobe.heic:adobe-heic adobe.jpg:adobe-jpg cmyk.jpg:cmyk swop.jpg:swop grey.jpg:grey; do
    make_picture "${row%%:*}" "${row#*:}"
done
rm -f "$walk"/src-*.png "$walk"/adobe-*.png "$walk/as-srgb.png"

# check_shown SHOT WHAT: the picture on screen is one of the walk's, whole, in its colours (the
# middle of each quarter, and each corner a few pixels in); its name is printed.
check_shown() {
    local box x y w h i name
    box="$("$probe" --bbox "$1" $(window_box | cut -d' ' -f1,2))"
    read -r x y w h <<<"$box"
    i=$(((640 - w) / 16))
    [ "$i" -ge 0 ] && [ "$i" -lt "${#names[@]}" ] && [ $((640 - 16 * i)) -eq "$w" ] && [ "$h" -eq 400 ] ||
        { echo "  $2: lit $box, none of the walk's pictures" >&2; return 1; }
    name="${names[$i]}"
    local fx="" points=() q dx dy
    for q in 0 1 2 3; do
        dx=$((q % 2 * w / 2)) dy=$((q / 2 * h / 2))
        points+=("$((x + dx + w / 4)) $((y + dy + h / 4))")              # the middle of the quarter
        points+=("$((x + dx + (q % 2) * (w / 2 - 9) + 4)) $((y + dy + (q / 2) * (h / 2 - 9) + 4))")  # its corner
    done
    for p in "${points[@]}"; do
        read -r px py <<<"$p"
        fx+="%[fx:int(255*p{$px,$py}.r+0.5)] %[fx:int(255*p{$px,$py}.g+0.5)] %[fx:int(255*p{$px,$py}.b+0.5)]\n"
    done
    convert "$1" -format "$fx" info: >"$walk/got"
    # Each quarter's two points against its reference: within 3 levels.
    awk -v name="$name" -v what="$2" 'NR == FNR { want[NR] = $0; next }
        { q = int((FNR - 1) / 2) + 1; split(want[q], c, " ")
          for (k = 1; k <= 3; k++) { d = $k - c[k]; if (d < 0) d = -d; if (d > 3) bad = bad sprintf(" quarter %d point %d shows %s, not %s;", q, FNR, $0, want[q]) } }
        END { if (bad != "") { print "  " what ": " name ":" bad > "/dev/stderr"; exit 1 } }' \
        "$walk/$name.want" "$walk/got" || return 1
    echo "$name"
}

shown_now() { "$probe" --shot "$1" >/dev/null && check_shown "$1" "$2"; }

set_setting AlertLast False  # the end of the lap's box would take the keys of the walk back

start_viewer "$walk"
count=${#names[@]}
seen=()
for direction in Right Left; do
    for step in $(seq "$count"); do
        shot="$out/walk-$direction-$step.png"
        wait_for 5 shown_now "$shot" "$direction $step" >/dev/null || fail "$direction, step $step: $shot"
        seen+=("$direction:$(check_shown "$shot" "$direction $step")")
        kill -0 "$viewer" 2>/dev/null || fail "the viewer ended in the walk"
        xdotool key "$direction"
        sleep 0.3
    done
done
close_viewer
for direction in Right Left; do
    [ "$(printf '%s\n' "${seen[@]}" | grep -c "^$direction:")" -eq "$count" ] &&
        [ "$(printf '%s\n' "${seen[@]}" | grep "^$direction:" | sort -u | wc -l)" -eq "$count" ] ||
        fail "the walk $direction did not show each of the $count pictures once: ${seen[*]}"
done
echo "formats: a walk Right and back Left through ${names[*]}: each shown whole in its colours (8 points within 3 levels)"
