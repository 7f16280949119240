#!/usr/bin/env bash
# Configures a Windows build of Korvane with MinGW-w64 against the Qt and libjpeg-turbo that
# scripts/build-windows-deps.sh made, and the further formats' decoders that
# scripts/build-windows-formats.sh makes here (or finds in its cache):
#   configure-windows.sh BUILD_DIR QT_PREFIX JPEG_PREFIX [CMAKE_OPTION...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1" qt="$2" jpeg="$3"
shift 3
eval "$("$root/scripts/build-windows-formats.sh")"
# Qt's own toolchain file puts its prefix and the host tools (Debian's, of the same version) in
# reach and loads ours, named here so that a Qt made from another checkout serves as well.
cmake -S "$root" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/scripts/windows-toolchain.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -Dlibjpeg-turbo_DIR="$jpeg/lib/cmake/libjpeg-turbo" \
      -DJPEG_INCLUDE_DIR="$jpeg/include" -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" \
      -DJPEG_LIBRARY_RELEASE="$jpeg/lib/libjpeg.a" \
      -DKORVANE_WINDOWS_FORMATS="$KORVANE_WINDOWS_FORMATS" \
      "$@"
