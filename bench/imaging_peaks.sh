#!/usr/bin/env bash
# The peak memory of each large or hostile picture of the e2e corpus (screen_probe --hostile), each
# shown once in a fresh process in view modes 0 and 1, beside a 24-megapixel photo.
#   bench/imaging_peaks.sh [BUILD_DIR]        (KORVANE_GRAPH=PATH: another build of the module)
set -euo pipefail
build="${1:-build}"
pics="$(mktemp -d)"
trap 'rm -rf "$pics"' EXIT
"$build/tests/screen_probe" --hostile "$pics" >/dev/null 2>&1
"$build/bench/imaging_bench" --make "$pics/photos" >/dev/null 2>&1
for file in "$pics/photos/jpeg24-0.jpg" "$pics"/{big.png,big.tga,black.png,clear.png,black16.png} \
    "$pics"/{claims.jpg,cmyk.jpg,scans.jpg,huge.png,grey.tif,marker.jpg}; do
    for mode in 0 1; do
        "$build/bench/imaging_bench" --peak "$file" "$mode" 2>/dev/null | sed "s|$pics/||"
    done
done
