#!/usr/bin/env bash
# Start-up to the first picture on screen under Xvfb with openbox, beside feh -F on the same
# 24-megapixel JPEG, in one run: a folder holding that one picture (its list saved), and the same
# with a 100,000-entry list file. Medians of RUNS runs, in milliseconds.
#
#   bench/startup_compare.sh [BUILD_DIR] [RUNS]      (needs feh, Xvfb, openbox)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-7}"
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x_session.sh"
cleanup() {
    x_session_stop
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/pics" "$work/one" "$work/many" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
"$build/bench/imaging_bench" --make "$work/pics" 2>/dev/null
cp "$work/pics/jpeg24-0.jpg" "$work/one/photo.jpg"
cp "$work/pics/jpeg24-0.jpg" "$work/many/photo.jpg"
"$build/bench/startup_probe" --make-list "$work/many" 100000 photo.jpg

x_session_start 1920x1080

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {  # measure CMD...: the median of RUNS start-ups
    for _ in $(seq "$runs"); do "$build/bench/startup_probe" "$@"; sleep 0.3; done | median
}
# The first start builds and saves the folder's list; the runs measured read it.
"$build/korvane" "$work/one" &
first=$!
sleep 3
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
feh_ms=$(measure /usr/bin/feh -F "$work/one/photo.jpg")
one_ms=$(measure "$build/korvane" "$work/one")
many_ms=$(measure "$build/korvane" "$work/many")
echo "feh -F, 24 MP JPEG:                      $feh_ms ms"
echo "korvane, folder of that one picture:     $one_ms ms ($(echo "scale=2; $one_ms / $feh_ms" | bc) x feh)"
echo "korvane, 100,000-entry list file:        $many_ms ms (+$((many_ms - one_ms)) ms)"
