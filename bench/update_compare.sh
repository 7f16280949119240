#!/usr/bin/env bash
# The update of a list beside the walks it is made of: a tree of 1,000,000 files in 10,000
# folders (two thirds of them pictures), 1,000 of them new since its list file was written, warm
# cache. Rounds interleave `find TREE -name '*.jpg'`, `korvane-list scan TREE` (walk and write a new
# list) and `korvane-list update TREE` (read the list, walk, append the new pictures, write); each
# update starts from the list without the new pictures. Prints the median time and the median
# peak memory of each, and the update's ratios to the other two.
#
#   bench/update_compare.sh [BUILD_DIR] [RUNS] [TREE]   (TREE: a tree made by an earlier run)
set -euo pipefail
build="${1:-build}"
runs="${2:-7}"
tree="${3:-}"
list="$build/korvane-list"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -z "$tree" ]; then
    tree="$work/tree"
    python3 "$(dirname "${BASH_SOURCE[0]}")/make_tree.py" "$tree" 10000 100
fi
# The old list: the tree without its ten newest folders' files; then those 1,000 files arrive.
new=()
for f in $(seq 0 9); do new+=("$tree/album000/event0000$f"); done
for d in "${new[@]}"; do find "$d" -type f -delete; done
"$list" scan "$tree" >/dev/null
cp "$tree/_random.dat" "$work/old.dat"
python3 - "${new[@]}" <<'PY'
import os, sys
kinds = [".jpg", ".png", ".txt"]
for d in sys.argv[1:]:
    for i in range(100):
        open(os.path.join(d, f"NEW_{i:03d}{kinds[i % 2]}"), "w").close()
PY
find "$tree" -type f >/dev/null  # warm the cache

# run NAME COMMAND...: one timed round; appends "ms kb" to $work/NAME.
run() {
    local name="$1"
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" || {
        echo "FAIL: $name round failed" >&2
        cat "$work/out" >&2
        exit 1
    }
    awk '{printf "%d %d\n", $1 * 1000, $2}' "$work/time" >>"$work/$name"
}
for _ in $(seq "$runs"); do
    run find find "$tree" -name "*.jpg"
    run scan "$list" scan "$tree"
    cp "$work/old.dat" "$tree/_random.dat"
    run update "$list" update "$tree"
    grep -q '^updated: .* 1000 added' "$work/out" || {
        echo "FAIL: the update did not add the 1000 new pictures: $(cat "$work/out")" >&2
        exit 1
    }
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for name in find scan update; do
    printf '%-7s %6s ms  %7s KB peak\n' "$name" "$(cut -d' ' -f1 "$work/$name" | median)" \
        "$(cut -d' ' -f2 "$work/$name" | median)"
done
awk -v f="$(cut -d' ' -f1 "$work/find" | median)" -v s="$(cut -d' ' -f1 "$work/scan" | median)" \
    -v u="$(cut -d' ' -f1 "$work/update" | median)" \
    -v sm="$(cut -d' ' -f2 "$work/scan" | median)" -v um="$(cut -d' ' -f2 "$work/update" | median)" \
    'BEGIN {printf "update / find %.2f, update / scan %.2f, update peak / scan peak %.2f\n", u/f, u/s, um/sm}'
