#!/usr/bin/env bash
# Builds the decoders of the further formats for 64-bit Windows, from Debian's own source packages
# of the versions the Linux build uses, compiled with MinGW-w64 into static libraries: LittleCMS,
# libwebp, libde265 and libheif (HEIC), dav1d and libavif (AVIF), brotli, highway and libjxl
# (JPEG XL), and Qt's TIFF reader (qtimageformats' plug-in, with the libtiff it bundles, against
# the Qt and libjpeg-turbo of build-windows-deps.sh, which must be built first). Only what
# decoding needs: no encoder library, no tool, no test. Every patch of Debian's series is applied
# (they are upstream fixes, most of them for security).
#
# Everything lands in one cache folder named after a hash of this script; a library that is there
# is used as it is (a change to this script builds them all anew). Prints the folder as a shell
# assignment on its last line:
#   KORVANE_WINDOWS_FORMATS=...
# With --where it prints it and builds nothing. One run at a time builds (as
# build-windows-deps.sh does); each library's build time is told as it ends.
set -euo pipefail
exec 3>&1 1>&2  # everything but the answer goes to the standard error
script="$(readlink -f "${BASH_SOURCE[0]}")"
source "$(dirname "$script")/setup.sh"

korvane_packages+=(g++-mingw-w64-x86-64-posix dpkg-dev ninja-build nasm meson xz-utils patch
                   util-linux pkg-config)
korvane_install_missing

started=$SECONDS
say() { printf 'windows-formats [%4d s] %s\n' "$((SECONDS - started))" "$*" >&2; }

hash="$(sha256sum "$script" | cut -c1-12)"
cache="${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
prefix="$cache/formats-mingw-$hash"
toolchain="$KORVANE_ROOT/scripts/windows-toolchain.cmake"
jobs="$(nproc)"

answer() { echo "KORVANE_WINDOWS_FORMATS=$prefix" >&3; }
if [ "${1:-}" = --where ]; then
    answer
    exit 0
fi


# fetch SOURCE BINARY: the source package of the installed BINARY's version (else the archive's
# own), unpacked into $work/src with Debian's patches applied.
fetch() {
    local source="$1" version
    version="$(dpkg-query -W -f='${Version}' "$2")"
    rm -rf "$work"
    mkdir -p "$work/download" "$work/src"
    (cd "$work/download" && { apt-get source -qq --download-only "$source=$version" ||
                              apt-get source -qq --download-only "$source"; }) >/dev/null
    tar -xf "$work/download/"*.orig.tar.?z -C "$work/src" --strip-components=1
    tar -xf "$work/download/"*.debian.tar.?z -C "$work/download"
    local series="$work/download/debian/patches/series" patch
    if [ -f "$series" ]; then
        while read -r patch; do
            patch -d "$work/src" -p1 -s <"$work/download/debian/patches/$patch"
        done < <(sed 's/#.*//' "$series" | awk 'NF { print $1 }')
    fi
    say "$source $version: fetched and patched"
}

# cmake_build [OPTION...]: the source in $work/src configured, built and installed into $prefix.
# Packages, headers and libraries are looked for in the prefix and MinGW's own root only (the
# prefix "/" under each root), never on the build machine.
cmake_build() {
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev \
          -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
          -DCMAKE_PREFIX_PATH=/ \
          -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$work/configure.log" 2>&1 ||
        { tail -40 "$work/configure.log"; exit 1; }
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
        { grep -A20 '^FAILED' "$work/build.log" | head -60; exit 1; }
    cmake --install "$work/build" >/dev/null
}

# meson_build [OPTION...]: as cmake_build, for a meson project.
meson_build() {
    meson setup "$work/build" "$work/src" --cross-file "$cross" --prefix "$prefix" --libdir lib \
          --buildtype release --default-library static "$@" >"$work/configure.log" 2>&1 ||
        { tail -40 "$work/configure.log"; exit 1; }
    ninja -C "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
        { grep -A20 '^FAILED' "$work/build.log" | head -60; exit 1; }
    ninja -C "$work/build" install >/dev/null
}

# library NAME SOURCE BINARY: builds NAME (its build_NAME below) once.
library() {
    [ -f "$prefix/.done-$1" ] && return 0
    local began=$SECONDS
    work="$cache/work-formats-$1"
    fetch "$2" "$3"
    "build_$1"
    rm -rf "$work"
    touch "$prefix/.done-$1"
    say "$1: built in $((SECONDS - began)) s"
}

build_lcms2() { meson_build; }
build_webp() {
    cmake_build -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
                -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
                -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
                -DWEBP_BUILD_LIBWEBPMUX=OFF
}
build_de265() { cmake_build -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF; }
build_heif() {
    cmake_build -DWITH_EXAMPLES=OFF -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF \
                -DWITH_AOM_ENCODER=OFF -DWITH_DAV1D=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF \
                -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF -DWITH_KVAZAAR=OFF \
                -DWITH_FFMPEG_DECODER=OFF -DWITH_GDK_PIXBUF=OFF -DENABLE_PLUGIN_LOADING=OFF \
                -DWITH_LIBDE265=ON
}
build_dav1d() { meson_build -Denable_tools=false -Denable_tests=false -Denable_examples=false; }
build_avif() { cmake_build -DAVIF_CODEC_DAV1D=ON -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF; }
# (brotli 1.0.9 builds its shared libraries whatever it is told: the static ones are named apart)
build_brotli() { cmake_build -DBROTLI_DISABLE_TESTS=ON; }
build_hwy() { cmake_build -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF; }
# Qt's TIFF plug-in alone (static), into a Qt prefix of its own beside the decoders.
build_qttiff() {
    eval "$("$KORVANE_ROOT/scripts/build-windows-deps.sh" --where 2>/dev/null)"
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev \
          -DCMAKE_TOOLCHAIN_FILE="$KORVANE_WINDOWS_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
          -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
          -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
          -DCMAKE_INSTALL_PREFIX="$prefix/qt" -DFEATURE_tiff=ON -DFEATURE_system_tiff=OFF \
          -DFEATURE_webp=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF \
          -DJPEG_INCLUDE_DIR="$KORVANE_WINDOWS_JPEG/include" \
          -DJPEG_LIBRARY="$KORVANE_WINDOWS_JPEG/lib/libjpeg.a" \
          -DJPEG_LIBRARY_RELEASE="$KORVANE_WINDOWS_JPEG/lib/libjpeg.a" >"$work/configure.log" 2>&1 ||
        { tail -40 "$work/configure.log"; exit 1; }
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
        { grep -A20 '^FAILED' "$work/build.log" | head -60; exit 1; }
    cmake --install "$work/build" >/dev/null
}
build_jxl() {
    cmake_build -DJPEGXL_ENABLE_TOOLS=OFF -DJPEGXL_ENABLE_BENCHMARK=OFF -DJPEGXL_ENABLE_EXAMPLES=OFF \
                -DJPEGXL_ENABLE_MANPAGES=OFF -DJPEGXL_ENABLE_SJPEG=OFF -DJPEGXL_ENABLE_OPENEXR=OFF \
                -DJPEGXL_ENABLE_SKCMS=OFF -DJPEGXL_ENABLE_VIEWERS=OFF -DJPEGXL_ENABLE_PLUGINS=OFF \
                -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_JNI=OFF -DJPEGXL_ENABLE_TRANSCODE_JPEG=OFF \
                -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON \
                -DJPEGXL_FORCE_SYSTEM_LCMS2=ON -DJPEGXL_STATIC=ON -DJPEGXL_BUNDLE_LIBPNG=OFF \
                -DBROTLICOMMON_LIBRARY="$prefix/lib/libbrotlicommon-static.a" \
                -DBROTLIDEC_LIBRARY="$prefix/lib/libbrotlidec-static.a" \
                -DBROTLIENC_LIBRARY="$prefix/lib/libbrotlienc-static.a"
}

mkdir -p "$cache" "$prefix"
exec 4>"$cache/.lock-formats"  # held until this run ends, however it ends
if ! flock -n 4; then
    say "another run is building in $cache: waiting for it"
    flock 4
fi
# The project's toolchain, with the prefix as a second root to look in.
cat >"$prefix/toolchain.cmake" <<TOOLCHAIN
include("$toolchain")
list(APPEND CMAKE_FIND_ROOT_PATH "$prefix")
TOOLCHAIN
cross="$prefix/meson-cross.txt"
cat >"$cross" <<'EOF'
[binaries]
c = 'x86_64-w64-mingw32-gcc-posix'
cpp = 'x86_64-w64-mingw32-g++-posix'
ar = 'x86_64-w64-mingw32-ar'
strip = 'x86_64-w64-mingw32-strip'
windres = 'x86_64-w64-mingw32-windres'
pkgconfig = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
# Libraries find each other in the prefix, never on the build machine.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
ls "$prefix"/.done-* >/dev/null 2>&1 || korvane_ensure_deb_sources libheif
library lcms2 lcms2 liblcms2-dev
library webp libwebp libwebp-dev
library de265 libde265 libde265-dev
library heif libheif libheif-dev
library dav1d dav1d libdav1d-dev
library avif libavif libavif-dev
library brotli brotli libbrotli-dev
library hwy highway libhwy-dev
library jxl jpeg-xl libjxl-dev
library qttiff qt6-imageformats qt6-image-formats-plugins
say "ready (in $prefix)"
answer
