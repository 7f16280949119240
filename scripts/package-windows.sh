#!/usr/bin/env bash
# Builds Korvane's Windows packages: a portable zip (korvane.exe stands alone: Qt and the imaging
# library are inside it) and an installer made with NSIS, in BUILD_DIR/package.
#   package-windows.sh [BUILD_DIR]
# A BUILD_DIR without korvane.exe (build-windows-release by default) is first built for Windows,
# Qt for Windows included when it is not in the cache (scripts/build-windows-deps.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build="$(realpath -m "${1:-$KORVANE_ROOT/build-windows-release}")"
korvane_packages+=(g++-mingw-w64-x86-64-posix nsis zip)
korvane_install_missing

if [ ! -f "$build/korvane.exe" ]; then
    eval "$("$KORVANE_ROOT/scripts/build-windows-deps.sh")"
    "$KORVANE_ROOT/scripts/configure-windows.sh" "$build" "$KORVANE_WINDOWS_QT" \
        "$KORVANE_WINDOWS_JPEG" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target korvane korvane-list
fi

version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' "$KORVANE_ROOT/CMakeLists.txt")"
package="$build/package"
stage="$package/korvane-$version-windows-x64"
rm -rf "$package"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/korvane.exe" "$build/korvane.exe"
x86_64-w64-mingw32-strip -o "$stage/korvane-list.exe" "$build/korvane-list.exe"
sed 's/$/\r/' >"$stage/README.txt" <<TEXT
Korvane $version - shows every picture below a folder in random order, each once per lap.

Start korvane.exe with a folder: drop the folder on korvane.exe, or run
    korvane.exe D:\Pictures
The lap is kept in _random.dat in that folder. Right-click the picture for the menu;
Escape closes the viewer. korvane-list.exe inspects and rebuilds list files from a console.

This folder is the whole program: nothing is installed, and it runs from anywhere (a USB stick).
The installer (korvane-$version-setup.exe) adds a Start-menu entry and "Open with Korvane"
on folders and drives in Explorer.
TEXT

(cd "$package" && zip -q -r -9 "korvane-$version-windows-x64.zip" "$(basename "$stage")")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" \
         -DOUTFILE="$package/korvane-$version-setup.exe" "$KORVANE_ROOT/app/windows/korvane.nsi"
for f in "$stage/korvane.exe" "$package/korvane-$version-windows-x64.zip" \
         "$package/korvane-$version-setup.exe"; do
    echo "package-windows: $(basename "$f") $(du -k "$f" | cut -f1) KiB"
done
