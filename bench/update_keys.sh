#!/usr/bin/env bash
# Key press to picture on screen while the start-up walk for new pictures runs, beside the same
# sessions without it (cfgUpdateAtStart False): korvane full screen under Xvfb with openbox on a
# tree of 1,000,000 files in 10,000 folders whose list holds twenty 24-megapixel JPEGs to show
# (every other picture of the tree is listed as removed, so each press decodes a real photo while
# the walk goes through the whole tree). Caches are dropped before each session when that is
# allowed (root), so the walk reads the disk as it does after a reboot, at the idle I/O class.
# Sessions interleaved; medians and 90th percentiles of the press-to-picture times, and how long
# each walk ran after the start.
#
#   bench/update_keys.sh [BUILD_DIR] [ROUNDS] [PRESSES] [TREE]   (TREE: made by an earlier run)
#   KEY_PAUSE_MS sets the pause between presses (300 here, so most presses meet the walk).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
rounds="${2:-5}"
presses="${3:-8}"
tree="${4:-}"
export KEY_PAUSE_MS="${KEY_PAUSE_MS:-300}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
list="$build/korvane-list"
if [ -z "$tree" ]; then
    tree="$work/tree"
    python3 "$(dirname "${BASH_SOURCE[0]}")/make_tree.py" "$tree" 10000 100
fi
mkdir -p "$tree/photos"
for i in $(seq 20); do
    [ -f "$tree/photos/p$i.jpg" ] ||
        "$build/tests/screen_probe" --photo "$tree/photos/p$i.jpg" 6000x4000 "$i"
done
# The list: every picture of the tree, all but the photos removed.
"$list" scan "$tree" >/dev/null
"$list" dump "$tree" | sed '$d' | python3 -c '
import struct, sys
lines = sys.stdin.read().splitlines()
out = open(sys.argv[1], "wb")
out.write(struct.pack("<ii", len(lines), 20))
for line in lines:
    _, _, _, path = line.split(" ", 3)
    record = path.encode().ljust(256, b"\0")
    out.write(record + bytes([0, 0 if path.startswith("photos/") else 1]))
' "$work/block"
"$list" he3 encode "$work/block" "$work/container"
python3 -c '
import os, struct, sys
size = os.path.getsize(sys.argv[1])
with open(sys.argv[2], "wb") as out:
    out.write(struct.pack("<i", size - 1))
    out.write(open(sys.argv[1], "rb").read())
' "$work/container" "$work/list.dat"
rm "$work/block" "$work/container"

x_session_start 1920x1080
declare -A times failed
walks=""
# walk_watch: how long the viewer's walk thread lived after the viewer started, into $work/walk.
walk_watch() {
    local start pid="" task
    start=$(date +%s%N)
    for _ in $(seq 200); do pid="$(pgrep -n -x korvane || true)"; [ -n "$pid" ] && break; sleep 0.02; done
    [ -n "$pid" ] || return 0
    local seen=""
    while kill -0 "$pid" 2>/dev/null; do
        task="$(grep -lx 'korvane-update' /proc/"$pid"/task/*/comm 2>/dev/null || true)"
        if [ -n "$task" ]; then
            seen=yes
        elif [ -n "$seen" ]; then
            break
        fi
        sleep 0.02
    done
    [ -n "$seen" ] && echo $((($(date +%s%N) - start) / 1000000)) >"$work/walk"
}
session() {  # session off|on
    local mode="$1" out
    sed -i '/^cfgUpdateAtStart=/d' "$work/config/Korvane/Korvane.conf"
    echo "cfgUpdateAtStart=$([ "$mode" = on ] && echo True || echo False)" \
        >>"$work/config/Korvane/Korvane.conf"
    cp "$work/list.dat" "$tree/_random.dat"
    sync
    [ -w /proc/sys/vm/drop_caches ] && echo 3 >/proc/sys/vm/drop_caches
    rm -f "$work/walk"
    walk_watch &
    local watcher=$!
    out="$("$build/bench/startup_probe" --keys "$presses" "$build/korvane" "$tree" || true)"
    wait "$watcher" || true
    [ -f "$work/walk" ] && walks+="$(cat "$work/walk") "
    for ms in $out; do
        if [[ "$ms" =~ ^[0-9]+$ ]]; then
            times[$mode]+="$ms "
        else
            failed[$mode]=$((${failed[$mode]:-0} + 1))
        fi
    done
}
for _ in $(seq "$rounds"); do
    session off
    session on
done
stat() {
    tr ' ' '\n' | grep . | sort -n |
        awk '{a[NR]=$1} END { if (!NR) { print "n/a"; exit }
                               p = int(NR * 0.9 + 0.999); if (p > NR) p = NR
                               printf "median %d ms, p90 %d ms (%d presses)", a[int((NR+1)/2)], a[p], NR }'
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END { print a[int((NR+1)/2)] }'; }
echo "without the walk: $(echo "${times[off]:-}" | stat), failed ${failed[off]:-0}"
echo "during the walk:  $(echo "${times[on]:-}" | stat), failed ${failed[on]:-0}"
echo "walks ran for (ms after the start): $walks"
awk -v a="$(echo "${times[on]:-}" | median)" -v b="$(echo "${times[off]:-}" | median)" \
    'BEGIN { printf "median with the walk / without: %.2f\n", a / b }'
