#!/usr/bin/env bash
# Start-up to the first picture on screen under Xvfb with openbox: korvane and feh -F, both full
# screen on the same 24-megapixel JPEG, rounds interleaved (feh, korvane on a folder of that one
# picture, korvane with a 100,000-entry list file naming it). Medians of RUNS rounds in
# milliseconds; a start that shows no picture within 20 s is counted as failed, never timed.
#
#   bench/startup_compare.sh [BUILD_DIR] [RUNS]      (needs feh, Xvfb, openbox)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-9}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
mkdir -p "$work/pics" "$work/one" "$work/many"
"$build/bench/imaging_bench" --make "$work/pics" 2>/dev/null
cp "$work/pics/jpeg24-0.jpg" "$work/one/photo.jpg"
cp "$work/pics/jpeg24-0.jpg" "$work/many/photo.jpg"
"$build/bench/startup_probe" --make-list "$work/many" 100000 photo.jpg

x_session_start 1920x1080

# The first start builds and saves the folder's list; the rounds measured read it.
"$build/bench/startup_probe" "$build/korvane" "$work/one" >/dev/null || true

names=(feh one many)
declare -A times failed
for name in "${names[@]}"; do times[$name]=""; failed[$name]=0; done
round() {  # round NAME CMD...: one start, its time kept or its failure counted
    local name="$1" ms
    shift
    ms="$("$build/bench/startup_probe" "$@" || true)"
    if [[ "$ms" =~ ^[0-9]+$ ]]; then
        times[$name]+="$ms "
    else
        failed[$name]=$((failed[$name] + 1))
    fi
    sleep 0.3
}
for _ in $(seq "$runs"); do
    round feh /usr/bin/feh -F "$work/one/photo.jpg"
    round one "$build/korvane" "$work/one"
    round many "$build/korvane" "$work/many"
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "n/a")}'; }
feh_ms="$(echo "${times[feh]}" | median)"
one_ms="$(echo "${times[one]}" | median)"
many_ms="$(echo "${times[many]}" | median)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo "rounds: $runs, interleaved; failed starts: feh ${failed[feh]}, korvane ${failed[one]} and ${failed[many]}"
echo "feh -F, 24 MP JPEG:                           $feh_ms ms"
echo "korvane full screen, folder of that picture:  $one_ms ms ($(ratio "$one_ms" "$feh_ms") x feh)"
echo "korvane full screen, 100,000-entry list:      $many_ms ms (+$((many_ms - one_ms)) ms)"
