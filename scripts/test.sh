#!/usr/bin/env bash
# Builds Korvane with its tests and benchmarks and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
korvane_install_missing
korvane_build
ctest --test-dir "$KORVANE_BUILD" --output-on-failure -j "$(nproc)"
