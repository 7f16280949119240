#!/usr/bin/env bash
# Builds the codec's fuzz target with clang and runs it briefly on a copy of the seed corpus.
# usage: smoke.sh BUILD_DIR SECONDS
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$1"
seconds="${2:-30}"
CXX=clang++ cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" >/dev/null
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$here"/corpus/* "$corpus"/
"$build/he3_fuzz" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
