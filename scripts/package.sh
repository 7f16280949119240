#!/usr/bin/env bash
# Builds Korvane and makes its Debian package: build/package/korvane_VERSION_ARCH.deb.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
korvane_install_missing
korvane_build
(cd "$KORVANE_BUILD" && cpack -G DEB >/dev/null)
ls "$KORVANE_BUILD"/package/korvane_*.deb
