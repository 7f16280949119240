#!/usr/bin/env bash
# The decode of one 12-megapixel photo in each format (JPEG, WebP, HEIC, a 10-bit AVIF, JPEG XL,
# TIFF) by the Linux build and by the Windows build under Wine, in one run: each build's median of
# ROUNDS full decodes (bench/decode_time.cpp), and their ratio.
#   bench/windows_decode_compare.sh [LINUX_BUILD] [WINDOWS_BUILD] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux="$(cd "${1:-$root/build}" && pwd)" windows="$(cd "${2:-$root/build-windows}" && pwd)"
rounds="${3:-7}"
export WINEPREFIX="${WINEPREFIX:-$windows/wine}" WINEDEBUG=-all
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pics="$work/pics"
mkdir -p "$pics"
"$linux/tests/screen_probe" --photo "$work/photo.png" 4000x3000 5
convert "$work/photo.png" -quality 90 "$pics/photo.jpg"
cwebp -quiet -q 85 "$work/photo.png" -o "$pics/photo.webp"
heif-enc -q 60 "$work/photo.png" -o "$pics/photo.heic" >/dev/null
avifenc -s 10 -d 10 "$work/photo.png" "$pics/photo.avif" >/dev/null
cjxl -d 1.5 "$work/photo.png" "$pics/photo.jxl" >/dev/null 2>&1
convert "$work/photo.png" "$pics/photo.tif"
win() { printf 'Z:%s' "${1//\//\\}"; }
"$linux/decode_time" "$linux/imaging/libkorvane_graph.so" "$pics" "$rounds" >"$work/linux.txt"
"$root/scripts/wine-run.sh" "$windows/decode_time.exe" \
    "$(win "$windows/imaging/libkorvane_graph.dll")" "$(win "$pics")" "$rounds" 2>/dev/null |
    tr -d '\r' >"$work/windows.txt"
echo "full decode, 12 MP, median of $rounds (ms): Linux, Windows under Wine, ratio"
join "$work/linux.txt" "$work/windows.txt" |
    awk '$1 == "peak" { printf "  peak memory  %5d MB %5d MB\n", $2, $4; next }
         { printf "  %-12s %8.1f %8.1f   %.2fx\n", $1, $2, $3, $3 / $2 }'
