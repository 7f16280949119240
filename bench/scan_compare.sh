#!/usr/bin/env bash
# The folder walk beside find: a tree of 200,000 files in 2,000 folders (two thirds of them
# pictures), warm cache. Times `korvane-list scan TREE` (walk and save the list) and
# `find TREE -type f`, the median of RUNS runs each, in one run.
#
#   bench/scan_compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

python3 "$(dirname "${BASH_SOURCE[0]}")/make_tree.py" "$tree" 2000 100

median_ms() {
    local times=()
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

find "$tree" -type f >/dev/null  # warm the cache
"$build/korvane-list" scan "$tree"
echo "find -type f:        $(median_ms find "$tree" -type f) ms"
echo "korvane-list scan:   $(median_ms "$build/korvane-list" scan "$tree") ms"
