#!/usr/bin/env bash
# The further formats, timed as whole commands in one run, interleaved:
#  1. cold decode of a 12-megapixel HEIC, AVIF and JPEG XL to the size fitted to 1920 x 1080 (a
#     fresh process of imaging_bench --peak, view mode 0) beside the library's own command-line
#     decoder of the same file (heif-convert, avifdec, djxl; each writing the cheapest output it
#     has: raw Y4M or PPM; avifdec on both cores, -j 2, as korvane decodes AVIF);
#  2. key press to picture on screen (Space, a second apart, read-ahead on) in korvane full screen
#     under Xvfb and openbox, on a folder of 12-megapixel HEICs and on the same photos as JPEGs.
# Medians in milliseconds.
#
#   bench/formats_compare.sh [BUILD_DIR] [RUNS] [PRESSES]
#     (needs heif-enc/heif-convert, avifenc/avifdec, cjxl/djxl, Xvfb, openbox)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-7}"
presses="${3:-8}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
printf 'cfgMoreFormats=True\n' >>"$work/config/Korvane/Korvane.conf"
mkdir -p "$work/heic" "$work/jpeg" "$work/one"
for i in $(seq 8); do
    "$build/tests/screen_probe" --photo "$work/jpeg/p$i.jpg" 4000x3000 "$i"
    heif-enc -q 80 "$work/jpeg/p$i.jpg" -o "$work/heic/p$i.heic" >/dev/null
done
"$build/tests/screen_probe" --photo "$work/one/photo.png" 4000x3000 42
heif-enc -q 80 "$work/one/photo.png" -o "$work/one/photo.heic" >/dev/null
avifenc -s 8 "$work/one/photo.png" "$work/one/photo.avif" >/dev/null
cjxl -d 1 "$work/one/photo.png" "$work/one/photo.jxl" >/dev/null 2>&1

declare -A times
timed() {  # timed KEY CMD...: one run's wall time added to KEY
    local t0 t1
    t0=$(date +%s%N)
    "${@:2}" >/dev/null 2>&1 || { echo "formats_compare: failed: ${*:2}" >&2; exit 1; }
    t1=$(date +%s%N)
    times[$1]+="$(((t1 - t0) / 1000000)) "
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for _ in $(seq "$runs"); do
    timed heic-korvane "$build/bench/imaging_bench" --peak "$work/one/photo.heic" 0
    timed heic-library heif-convert "$work/one/photo.heic" "$work/out.y4m"
    timed avif-korvane "$build/bench/imaging_bench" --peak "$work/one/photo.avif" 0
    timed avif-library avifdec -j 2 "$work/one/photo.avif" "$work/out.y4m"
    timed jxl-korvane "$build/bench/imaging_bench" --peak "$work/one/photo.jxl" 0
    timed jxl-library djxl "$work/one/photo.jxl" "$work/out.ppm"
done
echo "cold decode of a 12-megapixel picture ($runs runs, medians):"
for kind in heic avif jxl; do
    ours="$(echo "${times[$kind-korvane]}" | median)"
    theirs="$(echo "${times[$kind-library]}" | median)"
    echo "  $kind: korvane (to the fitted size) $ours ms, the library's decoder $theirs ms:" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f x", a / b }')"
done

x_session_start 1920x1080
for _ in 1 2; do
    for folder in heic jpeg; do
        for ms in $("$build/bench/startup_probe" --keys "$presses" "$build/korvane" "$work/$folder" || true); do
            [[ "$ms" =~ ^[0-9]+$ ]] && times[keys-$folder]+="$ms "
        done
        sleep 0.3
    done
done
echo "key press to picture on screen, 12-megapixel pictures, read-ahead on (medians):"
for folder in heic jpeg; do
    echo "  $folder: $(echo "${times[keys-$folder]:-}" | median) ms" \
        "($(echo "${times[keys-$folder]:-}" | wc -w) presses)"
done
