#!/usr/bin/env bash
# Start-up to the first picture on screen under Xvfb with openbox: korvane, feh -F and nsxiv -f
# (when installed), all full screen on the same 24-megapixel JPEG and on a 12-megapixel one, and a
# bare Qt program that shows a picture it makes in memory (the floor of a Qt viewer's start);
# rounds interleaved (korvane on a folder of that one picture, and with a 100,000-entry list file
# naming the 24-megapixel one). Medians of RUNS rounds in milliseconds; a start that shows no
# picture within 20 s is counted as failed, never timed. Then one start of korvane with its
# timeline: where the time goes.
#
#   bench/startup_compare.sh [BUILD_DIR] [RUNS]      (needs feh, Xvfb, openbox)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-9}"
source "$(dirname "${BASH_SOURCE[0]}")/full_screen_session.sh"
mkdir -p "$work/pics" "$work/one" "$work/many" "$work/twelve"
"$build/bench/imaging_bench" --make "$work/pics" 2>/dev/null
cp "$work/pics/jpeg24-0.jpg" "$work/one/photo.jpg"
cp "$work/pics/jpeg12-0.jpg" "$work/twelve/photo.jpg"
cp "$work/pics/jpeg24-0.jpg" "$work/many/photo.jpg"
"$build/bench/startup_probe" --make-list "$work/many" 100000 photo.jpg

x_session_start 1920x1080

# The first start builds and saves the folder's list; the rounds measured read it.
"$build/bench/startup_probe" "$build/korvane" "$work/one" >/dev/null || true
"$build/bench/startup_probe" "$build/korvane" "$work/twelve" >/dev/null || true

names=(feh one many bare feh12 twelve)
nsxiv=""
command -v nsxiv >/dev/null && nsxiv=yes && names+=(nsxiv nsxiv12)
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
    round bare "$build/bench/bare_viewer"
    round feh12 /usr/bin/feh -F "$work/twelve/photo.jpg"
    round twelve "$build/korvane" "$work/twelve"
    if [ -n "$nsxiv" ]; then
        round nsxiv nsxiv -f "$work/one/photo.jpg"
        round nsxiv12 nsxiv -f "$work/twelve/photo.jpg"
    fi
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "n/a")}'; }
declare -A ms
for name in "${names[@]}"; do ms[$name]="$(echo "${times[$name]}" | median)"; done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
failures=""
for name in "${names[@]}"; do failures+="$name ${failed[$name]}, "; done
echo "rounds: $runs, interleaved; failed starts: ${failures%, }"
echo "bare Qt program, a picture made in memory:    ${ms[bare]} ms"
echo "feh -F, 24 MP JPEG:                           ${ms[feh]} ms"
[ -n "$nsxiv" ] && echo "nsxiv -f, 24 MP JPEG:                         ${ms[nsxiv]} ms"
echo "korvane full screen, folder of that picture:  ${ms[one]} ms ($(ratio "${ms[one]}" "${ms[feh]}") x feh, $(ratio "${ms[one]}" "${ms[bare]}") x bare)"
echo "korvane full screen, 100,000-entry list:      ${ms[many]} ms (+$((ms[many] - ms[one])) ms)"
echo "feh -F, 12 MP JPEG:                           ${ms[feh12]} ms"
[ -n "$nsxiv" ] && echo "nsxiv -f, 12 MP JPEG:                         ${ms[nsxiv12]} ms"
echo "korvane full screen, 12 MP JPEG:              ${ms[twelve]} ms ($(ratio "${ms[twelve]}" "${ms[feh12]}") x feh$([ -n "$nsxiv" ] && echo ", $(ratio "${ms[twelve]}" "${ms[nsxiv12]}") x nsxiv"))"
echo "one start of korvane, 24 MP JPEG, where the time goes (ms from the command's start):"
"$build/bench/startup_probe" --timeline "$build/korvane" "$work/one" || true
