#!/usr/bin/env bash
# Builds what the viewer needs for 64-bit Windows and Debian does not ship: libjpeg-turbo and a
# static Qt (Core, Gui, Widgets), both from Debian's own source packages of the versions the Linux
# build uses, compiled with MinGW-w64. Each lands in a cache folder named after its version and a
# hash of this script; a folder that is there is used as it is, a change to this script builds
# anew. Prints the folders as shell assignments on its last two lines:
#   KORVANE_WINDOWS_JPEG=...   KORVANE_WINDOWS_QT=...
# With --where it prints them and builds nothing. One run at a time builds in a cache folder (its
# work folders are shared): a second run (another checkout, a benchmark, CI after a session) waits
# for the first and then uses what it built.
#
# Qt is cut to what the viewer uses (a cold build of both takes about 35 minutes on two cores):
#   kept   Core, Gui, Widgets; the "windows" platform plug-in and the "windowsvista" style; the GIF,
#          JPEG (against the libjpeg-turbo built here, so that the imaging library and Qt's reader
#          share one) and ICO readers; PNG and zlib as Qt bundles them; desktop OpenGL, because the
#          platform plug-in of 6.4 does not compile without it (MinGW's headers are all it needs)
#   cut    network, SQL, D-Bus, print support, test library, concurrent, XML, Vulkan, ICU, SSL,
#          the tools (Debian's host tools of the same version stand in: QT_HOST_PATH), examples
#          and tests; tablet events (Debian's source leaves out the Wintab header the platform
#          plug-in needs for them; the viewer reads no pen pressure or tilt)
# Of Debian's patches only the upstream ones (security fixes and CPU detection) are applied; the
# rest are about Debian's own Linux build.
set -euo pipefail
exec 3>&1 1>&2  # everything but the answer goes to the standard error
script="$(readlink -f "${BASH_SOURCE[0]}")"
source "$(dirname "$script")/setup.sh"

korvane_packages+=(g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev ninja-build nasm
                   xz-utils patch util-linux)
korvane_install_missing

started=$SECONDS
say() { printf 'windows-deps [%4d s] %s\n' "$((SECONDS - started))" "$*" >&2; }

hash="$(sha256sum "$script" | cut -c1-12)"
cache="${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"  # 6.4.2+dfsg-10
jpeg_version="$(dpkg-query -W -f='${Version}' libturbojpeg0-dev)"  # 1:2.1.5-2
qt_prefix="$cache/qt-${qt_version%%+*}-mingw-$hash"
jpeg_upstream="${jpeg_version#*:}"
jpeg_prefix="$cache/libjpeg-turbo-${jpeg_upstream%%-*}-mingw-$hash"
toolchain="$KORVANE_ROOT/scripts/windows-toolchain.cmake"
jobs="$(nproc)"


# fetch PACKAGE VERSION DIR: the source package unpacked into DIR/src with none of Debian's patches.
fetch() {
    local package="$1" version="$2" dir="$3"
    mkdir -p "$dir/download"
    # The version installed, else the archive's own (a later Debian revision of the same release).
    (cd "$dir/download" && { apt-get source -qq --download-only "$package=$version" ||
                             apt-get source -qq --download-only "$package"; })
    rm -rf "$dir/src"
    mkdir -p "$dir/src"
    tar -xf "$dir/download/"*.orig.tar.?z -C "$dir/src" --strip-components=1
    tar -xf "$dir/download/"*.debian.tar.?z -C "$dir/download"
}

build_jpeg() {
    [ -f "$jpeg_prefix/.done" ] && return 0
    say "libjpeg-turbo $jpeg_version: fetching the source"
    local work="$cache/work-jpeg"
    rm -rf "$work" "$jpeg_prefix"
    fetch libjpeg-turbo "$jpeg_version" "$work"
    say "libjpeg-turbo: building (static)"
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" \
          -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF \
          -DCMAKE_POSITION_INDEPENDENT_CODE=ON >"$work/configure.log"
    cmake --build "$work/build" -j "$jobs" >"$work/build.log"
    cmake --install "$work/build" >/dev/null
    touch "$jpeg_prefix/.done"
    rm -rf "$work"
    say "libjpeg-turbo: done"
}

# progress: Ninja's "[N/M]" lines reduced to one in every 500 steps.
progress() {
    awk '/^\[[0-9]+\/[0-9]+\]/ {
        split(substr($1, 2, length($1) - 2), n, "/")
        if (n[1] % 500 == 0 || n[1] == n[2]) { print "windows-deps: Qt step " n[1] " of " n[2]; fflush() }
    }' >&2
}

build_qt() {
    [ -f "$qt_prefix/.done" ] && return 0
    say "Qt $qt_version: fetching the source"
    local work="$cache/work-qt"
    rm -rf "$work" "$qt_prefix"
    fetch qt6-base "$qt_version" "$work"
    # Debian's series lists the upstream patches first and its own after "# Debian specific".
    local patch
    while read -r patch; do
        say "Qt: applying $patch"
        patch -d "$work/src" -p1 -s <"$work/download/debian/patches/$patch"
    done < <(sed '/^# Debian specific/q' "$work/download/debian/patches/series" | grep -v '^#' |
             grep -v '^$')
    say "Qt: configuring for x86_64-w64-mingw32 (a few minutes)"
    mkdir -p "$work/build"
    (cd "$work/build" && "$work/src/configure" \
        -prefix "$qt_prefix" -static -release -opensource -confirm-license \
        -qt-host-path /usr -nomake examples -nomake tests \
        -qt-zlib -qt-libpng -system-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion \
        -no-icu -no-openssl -no-dbus -no-feature-sql -no-feature-network -no-feature-printsupport \
        -no-feature-testlib -no-feature-concurrent -no-feature-xml -no-feature-vulkan \
        -no-feature-tabletevent \
        -opengl desktop \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DJPEG_INCLUDE_DIR="$jpeg_prefix/include" -DJPEG_LIBRARY_RELEASE="$jpeg_prefix/lib/libjpeg.a" \
        -DJPEG_LIBRARY="$jpeg_prefix/lib/libjpeg.a") >"$work/configure.log" 2>&1 ||
        { tail -40 "$work/configure.log" >&2; exit 1; }
    say "Qt: compiling (about 33 minutes on two idle cores; progress every 500 steps)"
    if ! cmake --build "$work/build" -j "$jobs" 2>&1 | tee "$work/build.log" | progress; then
        grep -A20 '^FAILED' "$work/build.log" | head -60 >&2
        exit 1
    fi
    cmake --install "$work/build" >/dev/null
    touch "$qt_prefix/.done"
    rm -rf "$work"
    say "Qt: done"
}

answer() {
    echo "KORVANE_WINDOWS_JPEG=$jpeg_prefix" >&3
    echo "KORVANE_WINDOWS_QT=$qt_prefix" >&3
}
if [ "${1:-}" = --where ]; then
    answer
    exit 0
fi

mkdir -p "$cache"
exec 4>"$cache/.lock"  # held until this run ends, however it ends
if ! flock -n 4; then
    say "another run is building in $cache: waiting for it"
    flock 4
fi
if [ ! -f "$jpeg_prefix/.done" ] || [ ! -f "$qt_prefix/.done" ]; then
    korvane_ensure_deb_sources qt6-base
fi
build_jpeg
build_qt
say "ready (Qt in $qt_prefix)"
answer
