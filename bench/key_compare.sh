#!/usr/bin/env bash
# Key press to picture on screen under Xvfb with openbox: Space in korvane and in feh -F (and
# nsxiv -f when installed), all full screen, on a folder of twenty 24-megapixel JPEGs and on a
# folder of 5120 x 2880 PNGs, the user waiting a second between presses. Sessions interleaved
# (one of each viewer per round); medians and 90th percentiles in milliseconds; a press that
# changes nothing within 10 s is counted as failed, never timed. The time runs from the start of
# the xdotool that presses the key (its few milliseconds count against every viewer alike); the
# screen is read in a band of four rows across its middle.
#
#   bench/key_compare.sh [BUILD_DIR] [ROUNDS] [PRESSES]     (needs feh, Xvfb, openbox)
#   BASELINE_KORVANE=/path/to/an/older/korvane adds that build as a viewer of its own.
#   KEY_PAUSE_MS=40 presses as fast as the key repeat does instead of a second apart.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
rounds="${2:-3}"
presses="${3:-8}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
mkdir -p "$work/jpeg" "$work/png"
for i in $(seq 20); do "$build/tests/screen_probe" --photo "$work/jpeg/p$i.jpg" 6000x4000 "$i"; done
for i in $(seq 8); do "$build/tests/screen_probe" --photo "$work/png/p$i.png" 5120x2880 "$i"; done

x_session_start 1920x1080

declare -A times failed
session() {  # session VIEWER FOLDER: one start and PRESSES timed presses
    local viewer="$1" folder="$2" cmd out
    viewer_command "$viewer" "$folder"
    out="$("$build/bench/startup_probe" --keys "$presses" "${cmd[@]}" || true)"
    for ms in $out; do
        if [[ "$ms" =~ ^[0-9]+$ ]]; then
            times[$viewer/$folder]+="$ms "
        else
            failed[$viewer/$folder]=$(( ${failed[$viewer/$folder]:-0} + 1 ))
        fi
    done
    sleep 0.3
}
for folder in jpeg png; do
    for _ in $(seq "$rounds"); do
        for viewer in "${viewers[@]}"; do session "$viewer" "$work/$folder"; done
    done
done

stat() {  # stat "MS MS ...": median and 90th percentile
    tr ' ' '\n' | grep . | sort -n |
        awk '{a[NR]=$1} END { if (!NR) { print "n/a"; exit }
                               p = int(NR * 0.9 + 0.999); if (p > NR) p = NR
                               printf "median %d ms, p90 %d ms (%d presses)", a[int((NR+1)/2)], a[p], NR }'
}
for folder in jpeg png; do
    echo "$folder folder:"
    for viewer in "${viewers[@]}"; do
        key="$viewer/$work/$folder"
        echo "  $viewer: $(echo "${times[$key]:-}" | stat), failed ${failed[$key]:-0}"
    done
done
