#!/usr/bin/env bash
# Builds Korvane and starts the viewer on the folder given (or on its default folder).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
korvane_install_missing
korvane_build
exec "$KORVANE_BUILD/korvane" "$@"
