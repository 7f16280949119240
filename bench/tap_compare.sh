#!/usr/bin/env bash
# Taps faster than pictures are made: after the first picture, TAPS taps of Space 40 ms apart on a
# folder of forty 24-megapixel JPEGs, full screen 1920 x 1080 under Xvfb with openbox, in korvane
# and feh -F (and nsxiv -f when installed), sessions interleaved. For each viewer: the median and
# the worst of the time from the last tap to the last change on screen ("settled"), and how many
# pictures reached the screen. For korvane, the pictures marked shown in its list afterwards, less
# the first, are set beside the pictures seen: the lap must mark only what reached the screen.
#
#   bench/tap_compare.sh [BUILD_DIR] [RUNS] [TAPS]     (needs feh, Xvfb, openbox, xdotool)
#   BASELINE_KORVANE=/path/to/an/older/korvane adds that build as a viewer of its own.
#   TAP_MS sets another pause between taps.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-10}"
taps="${3:-25}"
tap_ms="${TAP_MS:-40}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
mkdir -p "$work/jpeg"
# More pictures than taps: a lap that ends under the taps begins anew, and its marks with it.
for i in $(seq 40); do "$build/tests/screen_probe" --photo "$work/jpeg/p$i.jpg" 6000x4000 "$i"; done

x_session_start 1920x1080

declare -A settled seen marks
marked() { "$build/korvane-list" dump "$work/jpeg" | awk '$2 == 1' | wc -l; }
for run in $(seq "$runs"); do
    for viewer in "${viewers[@]}"; do
        viewer_command "$viewer" "$work/jpeg"
        rm -f "$work/jpeg/_random.dat"
        out="$("$build/bench/startup_probe" --taps "$taps" "$tap_ms" "${cmd[@]}" || true)"
        read -r _ ms _ pictures <<<"$(echo "$out" | grep '^settled' || echo "settled timeout pictures 0")"
        settled[$viewer]+="$ms "
        seen[$viewer]+="$pictures "
        if [ "$viewer" != feh ] && [ "$viewer" != nsxiv ] && [ -e "$work/jpeg/_random.dat" ]; then
            marks[$viewer]+="$(($(marked) - 1)) "
        fi
        sleep 0.3
    done
done

stat() {  # stat "MS MS ...": median and worst
    tr ' ' '\n' | grep . | sort -n |
        awk '{a[NR]=$1} END { if (!NR) { print "n/a"; exit }
                               printf "median %d ms, worst %d ms", a[int((NR+1)/2)], a[NR] }'
}
echo "$taps taps ${tap_ms} ms apart, $runs runs, settled after the last tap:"
for viewer in "${viewers[@]}"; do
    echo "  $viewer: $(echo "${settled[$viewer]}" | stat); pictures seen: ${seen[$viewer]}"
    if [ -n "${marks[$viewer]:-}" ]; then
        echo "    marked shown (after the first): ${marks[$viewer]}"
    fi
done
