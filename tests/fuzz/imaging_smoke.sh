#!/usr/bin/env bash
# The imaging module under the address and undefined-behaviour sanitizers: every file of the
# hostile corpus once, then a short fuzz run from it.
# usage: imaging_smoke.sh BUILD_DIR SECONDS
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$1"
seconds="${2:-30}"
CXX=clang++ cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target imaging_fuzz imaging_seeds >/dev/null
seeds="$(mktemp -d)"
trap 'rm -rf "$seeds"' EXIT
"$build/imaging_seeds" "$seeds"
# Qt's own allocations live as long as the process: leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 QT_QPA_PLATFORM=offscreen TMPDIR="$seeds"
echo "sanitizer run over $(ls "$seeds" | wc -l) corpus files"
"$build/imaging_fuzz" -rss_limit_mb=3072 "$seeds"/seed-* 2>&1 | tail -n 2
"$build/imaging_fuzz" -max_total_time="$seconds" -rss_limit_mb=3072 -print_final_stats=1 "$seeds" 2>&1 |
    tail -n 12
