# Sourced by the end-to-end scripts that walk through pictures of every format and profile (after
# e2e_lib.sh): each picture is four flat quarters of its own width, and what the screen shows of
# it is held against the colours transicc (or ImageMagick) gives for it.
#   walk=FOLDER; make_picture NAME KIND   adds a picture to the walk (names[] keeps their order)
#   check_shown SHOT WHAT / shown_now SHOT WHAT   the picture on screen is one of them, whole
gs=/usr/share/color/icc/ghostscript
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
    turned-webp)  # stored a quarter turn back, EXIF orientation 6 (a quarter turn clockwise)
        convert "$src" -rotate -90 "PNG24:$work/turned.png"
        cwebp -quiet -lossless "$work/turned.png" -o "$work/turned.webp"
        printf 'II*\0\10\0\0\0\1\0\22\1\3\0\1\0\0\0\6\0\0\0\0\0\0\0' >"$work/exif.bin"
        webpmux -set exif "$work/exif.bin" "$work/turned.webp" -o "$f" >/dev/null 2>&1 ;;
    turned-avif)  # stored a quarter turn on, irot 1 (a quarter turn anticlockwise)
        convert "$src" -rotate 90 "PNG24:$work/turned.png"
        avifenc -l --irot 1 "$work/turned.png" "$f" >/dev/null 2>&1 ;;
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

# walk_both_ways PREFIX: Right through every picture of the running viewer's walk, then Left back:
# each seen once each way, whole and in its colours (screenshots $out/PREFIX-walk-*.png).
walk_both_ways() {
    local count=${#names[@]} seen=() direction step shot
    for direction in Right Left; do
        for step in $(seq "$count"); do
            shot="$out/$1-walk-$direction-$step.png"
            wait_for 5 shown_now "$shot" "$direction $step" >/dev/null ||
                fail "$direction, step $step: $shot"
            seen+=("$direction:$(check_shown "$shot" "$direction $step")")
            kill -0 "$viewer" 2>/dev/null || fail "the viewer ended in the walk"
            xdotool key "$direction"
            sleep 0.3
        done
    done
    for direction in Right Left; do
        [ "$(printf '%s\n' "${seen[@]}" | grep -c "^$direction:")" -eq "$count" ] &&
            [ "$(printf '%s\n' "${seen[@]}" | grep "^$direction:" | sort -u | wc -l)" -eq "$count" ] ||
            fail "the walk $direction did not show each of the $count pictures once: ${seen[*]}"
    done
}

