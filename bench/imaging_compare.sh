#!/usr/bin/env bash
# The imaging component's display paths beside djpeg on the same pictures, in one run: beside the
# full decode, and beside the decode at the scale the component itself picks (the smallest DCT
# scale that still covers the 1620 x 1080 a 6000 x 4000 photo is fitted to on 1920 x 1080: 3/8).
#
#   bench/imaging_compare.sh [BUILD_DIR] [RUNS]      (needs djpeg: Debian's libjpeg-turbo-progs)
set -euo pipefail
build="${1:-build}"
runs="${2:-7}"
pics="$(mktemp -d)"
trap 'rm -rf "$pics"' EXIT
command -v djpeg >/dev/null || { echo "imaging_compare: needs djpeg (Debian's libjpeg-turbo-progs)" >&2; exit 2; }
"$build/bench/imaging_bench" --make "$pics" 2>/dev/null

# median_ms CMD...: the median wall time of RUNS runs, going round the three pictures of a kind.
median_ms() {
    local times=()
    for i in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" "$pics/jpeg24-$((i % 3)).jpg" >/dev/null
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

full=$(median_ms djpeg -outfile /dev/null)
half=$(median_ms djpeg -scale 1/2 -outfile /dev/null)
same=$(median_ms djpeg -scale 3/8 -outfile /dev/null)
echo "djpeg full decode, 24 MP:        $full ms"
echo "djpeg -scale 1/2, 24 MP:         $half ms"
echo "djpeg -scale 3/8, 24 MP:         $same ms (the scale the component decodes at)"
"$build/bench/imaging_bench" "$pics" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    2>/dev/null | grep median | tee "$pics/bench.txt"
mode0=$(awk '/BM_ViewMode0\/0\/real_time_median/ {print $2}' "$pics/bench.txt")
mode1=$(awk '/BM_ViewMode1\/0\/real_time_median/ {print $2}' "$pics/bench.txt")
echo "view mode 0 / djpeg full:        $(echo "scale=2; $mode0 / $full" | bc)"
echo "view mode 1 / djpeg -scale 1/2:  $(echo "scale=2; $mode1 / $half" | bc)"
echo "view mode 0 / djpeg -scale 3/8:  $(echo "scale=2; $mode0 / $same" | bc)"
echo "view mode 1 / djpeg -scale 3/8:  $(echo "scale=2; $mode1 / $same" | bc)"
