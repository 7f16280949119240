#!/usr/bin/env bash
# The update of a list over a slow share beside `find` over the same mount: a Samba server of the
# bench's own (tests/e2e/nas_session.sh), its link slowed by DELAY ms each way, one smbnetfs mount;
# a tree of FOLDERS folders of 30 files (two thirds pictures), 60 of them new since its list was
# written. Rounds interleave `find MOUNT -name '*.jpg'` and `korvane-list update MOUNT` (from the
# list without the new pictures), then an update with nothing new, and the save of `korvane-list
# scan` (its own count: the list written over the share). Prints the medians and the ratio.
# Needs root (a network namespace and a FUSE mount).
#
#   bench/nas_update_compare.sh [BUILD_DIR] [RUNS] [DELAY_MS] [FOLDERS]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
delay="${3:-2}"
folders="${4:-100}"
list="$(realpath "$build/korvane-list")"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/../tests/e2e/nas_session.sh"
nas_usable || { echo "a NAS of the bench's own needs root, FUSE, smbd and smbnetfs" >&2; exit 1; }
work="$(mktemp -d)"
trap 'nas_stop; rm -rf "$work"' EXIT

tree="$work/tree"
python3 "$here/make_tree.py" "$tree" "$folders" 30
new=("$tree/album000/event00000" "$tree/album000/event00001")
for d in "${new[@]}"; do find "$d" -type f -delete; done
"$list" scan "$tree" >/dev/null
cp "$tree/_random.dat" "$work/old.dat"
for d in "${new[@]}"; do
    for i in $(seq 30); do : >"$d/NEW_$i.jpg"; done
done
nas_start "$tree"
nas_mount bench
share="$nas_share"
nas_delay "$delay"

run() {
    local name="$1"
    shift
    local began ended
    began="$(date +%s%N)"
    "$@" >"$work/out" 2>&1 || { echo "FAIL: $name: $(cat "$work/out")" >&2; exit 1; }
    ended="$(date +%s%N)"
    echo $(((ended - began) / 1000000)) >>"$work/$name"
}
for _ in $(seq "$runs"); do
    run find find "$share" -name "*.jpg"
    cp "$work/old.dat" "$tree/_random.dat"
    run update "$list" update "$share"
    grep -q ' 60 added' "$work/out" || { echo "FAIL: the update added: $(cat "$work/out")" >&2; exit 1; }
    run again "$list" update "$share"  # nothing new: the walk and the save of an unchanged lap
    "$list" scan "$share" | sed -n 's/.*save \([0-9]*\) ms.*/\1/p' >>"$work/save"
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
f="$(median <"$work/find")" u="$(median <"$work/update")" a="$(median <"$work/again")"
v="$(median <"$work/save")"
echo "over a share slowed by $delay ms each way, $((folders * 30)) files in $folders folders, median of $runs:"
echo "find $f ms, update $u ms (update / find $(awk -v u="$u" -v f="$f" 'BEGIN { printf "%.2f", u / f }')), update with nothing new $a ms"
echo "the list of $(( folders * 20 )) pictures saved over the share in $v ms"
