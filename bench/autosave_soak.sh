#!/usr/bin/env bash
# Soak test of the background save: the real viewer, full screen under Xvfb and openbox, shows
# another picture every PRESS_MS while it saves in the background every PERIOD_MS, for SECONDS.
# The list file is watched on disk (each save replaces it with a new file); the figures: saves
# seen against the periods in which the list had changed, the longest gap between two saves, and
# the longest time from a change to the save that holds it, which must stay within one period and
# one save's time.
#   bench/autosave_soak.sh BUILD_DIR [SECONDS=600] [PERIOD_MS=300] [PRESS_MS=500]
# KORVANE=path runs another viewer (an older build, say) with BUILD_DIR's helpers.
set -euo pipefail
build="$(cd "$1" && pwd)"
korvane="${KORVANE:-$build/korvane}"
seconds="${2:-600}" period="${3:-300}" press="${4:-500}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
printf 'AlertLast=False\n' >>"$work/config/Korvane/Korvane.conf"  # no box at the end of a lap

pics="$work/pics"
mkdir -p "$pics"
for i in $(seq 200); do "$build/tests/screen_probe" --photo "$pics/p$i.jpg" 160x100 "$i"; done
"$build/korvane-list" scan "$pics" >/dev/null

x_session_start 1280x800
KORVANE_AUTOSAVE_MS="$period" "$korvane" "$pics" &
viewer=$!
sleep 2

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The watcher: a line "ms" for every new list file (a new inode or a new change time).
(
    last=""
    while kill -0 "$viewer" 2>/dev/null; do
        id="$(stat -c '%i %z' "$pics/_random.dat" 2>/dev/null || true)"
        if [ -n "$id" ] && [ "$id" != "$last" ]; then
            [ -n "$last" ] && now_ms
            last="$id"
        fi
        sleep 0.02
    done
) >"$work/saves.txt" &
watcher=$!

start="$(now_ms)"
end=$((start + seconds * 1000))
: >"$work/presses.txt"
while [ "$(now_ms)" -lt "$end" ]; do
    xdotool key space
    now_ms >>"$work/presses.txt"
    sleep "$(awk -v ms="$press" 'BEGIN { printf "%.3f", ms / 1000 }')"
done
sleep "$(awk -v ms="$period" 'BEGIN { printf "%.3f", 2 * ms / 1000 + 1 }')"
kill -TERM "$viewer"
wait "$viewer" || true
wait "$watcher" 2>/dev/null || true

awk -v period="$period" -v start="$start" -v end="$end" '
    FNR == NR { press[++p] = $1; next }
    { save[++s] = $1 }
    END {
        gap = 0; prev = start
        for (i = 1; i <= s; ++i) {
            if (save[i] > end) break
            if (save[i] - prev > gap) gap = save[i] - prev
            prev = save[i]
        }
        if (end - prev > gap) gap = end - prev  # saves that stopped before the end
        j = 1; delay = 0
        for (i = 1; i <= p; ++i) {
            while (j <= s && save[j] <= press[i]) ++j
            if (j > s) { missed++; continue }
            if (save[j] - press[i] > delay) delay = save[j] - press[i]
        }
        printf "%d changes (a picture each) in %d s, saved every %d ms: %d saves seen\n",
               p, (end - start) / 1000, period, s
        printf "longest gap between saves %d ms; longest change-to-save %d ms; changes never saved %d\n",
               gap, delay, missed + 0
    }' "$work/presses.txt" "$work/saves.txt"
