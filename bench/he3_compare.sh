#!/usr/bin/env bash
# Whole-process throughput of korvane-list he3 beside gzip -1 and zstd -1 on the same bytes: a
# list-file block of 1,000,000 entries (258 MB) and 16 MB of skewed text. MB/s is of uncompressed
# data, the median of RUNS runs; peak memory is korvane-list's maximum resident size.
#
#   bench/he3_compare.sh [BUILD_DIR] [RUNS]      (needs gzip, zstd and /usr/bin/time)
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
# In memory where possible, so that the disk does not set the pace.
work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/he3_bench" --write-samples "$work"

# median_seconds CMD...: runs CMD (stdout to $work/out) RUNS times, prints the median wall time.
median_seconds() {
    local times=()
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >"$work/out"
        t1=$(date +%s.%N)
        times+=("$(echo "$t1 - $t0" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

peak_mb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1 | awk '{printf "%.0f", $1/1024}'; }

printf '%-6s %-22s %10s %8s %9s\n' sample command MB/s ratio peak_MB
for sample in list text; do
    in="$work/$sample.bin"
    mb=$(stat -c %s "$in" | awk '{print $1/1e6}')
    "$build/korvane-list" he3 encode "$in" "$work/$sample.he3"
    gzip -1 -c "$in" >"$work/$sample.gz"
    zstd -q -1 -c "$in" >"$work/$sample.zst"
    row() {  # name compressed-file seconds peak
        local ratio
        ratio=$(stat -c %s "$2" | awk -v m="$mb" '{printf "%.3f", $1/1e6/m}')
        printf '%-6s %-22s %10.0f %8s %9s\n' "$sample" "$1" "$(echo "$mb / $3" | bc -l)" "$ratio" "$4"
    }
    row "korvane-list encode" "$work/$sample.he3" \
        "$(median_seconds "$build/korvane-list" he3 encode "$in" "$work/enc.tmp")" \
        "$(peak_mb "$build/korvane-list" he3 encode "$in" "$work/enc.tmp")"
    row "korvane-list decode" "$work/$sample.he3" \
        "$(median_seconds "$build/korvane-list" he3 decode "$work/$sample.he3" "$work/dec.tmp")" \
        "$(peak_mb "$build/korvane-list" he3 decode "$work/$sample.he3" "$work/dec.tmp")"
    cmp "$in" "$work/dec.tmp"
    row "gzip -1" "$work/$sample.gz" "$(median_seconds gzip -1 -c "$in")" -
    row "gzip -d" "$work/$sample.gz" "$(median_seconds gzip -d -c "$work/$sample.gz")" -
    row "zstd -1" "$work/$sample.zst" "$(median_seconds zstd -q -1 -c "$in")" -
    row "zstd -d" "$work/$sample.zst" "$(median_seconds zstd -q -d -c "$work/$sample.zst")" -
done
