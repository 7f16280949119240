#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing, and configures and builds
# the tree in build/. Sourced by run.sh and test.sh.
set -euo pipefail

KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KORVANE_BUILD="${KORVANE_BUILD:-$KORVANE_ROOT/build}"

korvane_packages=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libbenchmark-dev clang
                  libclang-rt-14-dev libstb-dev libturbojpeg0-dev libjpeg-dev zlib1g-dev libxcb-xkb-dev
                  xvfb xdotool xauth openbox wmctrl x11-utils x11-xserver-utils imagemagick
                  sway grim wtype wl-clipboard xwayland qt6-wayland jq
                  qt6-base-private-dev libwayland-dev
                  dpkg-dev file appstream man-db groff-base
                  libglib2.0-bin gvfs dbus-daemon  # the desktop's trash, to test ours against
                  # HEIF/AVIF, JPEG XL, WebP, TIFF and colour profiles; the encoders and transicc
                  # make and check the tests' pictures
                  libheif-dev libde265-dev libavif-dev libjxl-dev libwebp-dev liblcms2-dev
                  qt6-image-formats-plugins
                  libheif-examples libjxl-tools webp libavif-bin liblcms2-utils
                  libgs-common  # CMYK and grey profiles for the tests
                  samba smbnetfs iproute2 python3  # a NAS of the tests' own, and two computers
                  faketime)  # a computer whose clock is not the share's

korvane_install_missing() {
    local missing=()
    for p in "${korvane_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# korvane_ensure_deb_sources SOURCE_PACKAGE: Debian's deb-src entries, added beside the deb ones
# when the archive knows no source of that package (the Windows builds fetch Debian's sources).
korvane_ensure_deb_sources() {
    grep -q '^Version:' <<<"$(apt-cache showsrc "$1" 2>/dev/null)" && return 0
    echo "adding Debian's source entries" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local list=/etc/apt/sources.list.d/debian.sources
    if [ -f "$list" ]; then
        sed 's/^Types: deb$/Types: deb-src/' "$list" |
            "${sudo[@]}" tee /etc/apt/sources.list.d/korvane-deb-src.sources >/dev/null
    else
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            "${sudo[@]}" tee /etc/apt/sources.list.d/korvane-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
}

korvane_build() {
    cmake -S "$KORVANE_ROOT" -B "$KORVANE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$KORVANE_BUILD" -j "$(nproc)"
}
