#!/usr/bin/env bash
# Builds Korvane for 64-bit Windows with MinGW-w64 (Qt and libjpeg-turbo for Windows from
# scripts/build-windows-deps.sh, cached), runs the model's tests under Wine, checks that the Windows
# and the Linux korvane-list write the same list file for the same tree, drives the Windows viewer
# under Wine on an X server with a window manager (tests/e2e/windows_e2e.sh), and builds and tries
# the Windows packages (scripts/package-windows.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
WINDOWS_BUILD="${KORVANE_WINDOWS_BUILD:-$KORVANE_ROOT/build-windows}"

korvane_packages+=(g++-mingw-w64-x86-64-posix wine64 googletest)
korvane_install_missing
[ -x "$KORVANE_BUILD/korvane-list" ] && [ -x "$KORVANE_BUILD/tests/screen_probe" ] &&
    [ -x "$KORVANE_BUILD/tests/hostile_write" ] || korvane_build
step_started=$SECONDS
step() { echo "test-windows: $1 in $((SECONDS - step_started)) s"; step_started=$SECONDS; }

eval "$("$KORVANE_ROOT/scripts/build-windows-deps.sh")"
step "Qt and libjpeg-turbo for Windows ready"

# Two runs of the dependency build on one cache folder: the second waits while the first holds it,
# leaves its work folder alone, and then takes what the first built (here: folders made by hand).
deps_test="$(mktemp -d)"
(
    deps="$KORVANE_ROOT/scripts/build-windows-deps.sh"
    cache="$deps_test/cache"
    where="$(KORVANE_WINDOWS_CACHE="$cache" "$deps" --where 2>/dev/null)"
    jpeg="$(sed -n 's/^KORVANE_WINDOWS_JPEG=//p' <<<"$where")"
    qt="$(sed -n 's/^KORVANE_WINDOWS_QT=//p' <<<"$where")"
    mkdir -p "$cache/work-qt" "$jpeg"
    touch "$cache/work-qt/first" "$jpeg/.done"  # the first run is at Qt
    exec 9>"$cache/.lock"
    flock 9  # the first run, building
    KORVANE_WINDOWS_CACHE="$cache" timeout 120 "$deps" >"$deps_test/second.out" \
        2>"$deps_test/second.err" 9>&- &
    second=$!
    for _ in $(seq 300); do
        grep -q "waiting for it" "$deps_test/second.err" 2>/dev/null && break
        kill -0 "$second" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "waiting for it" "$deps_test/second.err" ||
        { echo "test-windows: a second dependency build did not wait for the first" >&2; exit 1; }
    sleep 1
    [ -f "$cache/work-qt/first" ] && kill -0 "$second" 2>/dev/null ||
        { echo "test-windows: a second dependency build went on while the first built" >&2; exit 1; }
    mkdir -p "$qt"
    touch "$qt/.done"
    exec 9>&-  # the first run ends, its result in place
    wait "$second" ||
        { echo "test-windows: the second dependency build failed: $(tail -3 "$deps_test/second.err")" >&2; exit 1; }
    grep -qx "KORVANE_WINDOWS_QT=$qt" "$deps_test/second.out" ||
        { echo "test-windows: the second dependency build did not take the first one's Qt" >&2; exit 1; }
)
rm -rf "$deps_test"
step "a second dependency build waited for the first and took its result"

export WINEPREFIX="$WINDOWS_BUILD/wine" WINEDEBUG=-all
wine_run="$KORVANE_ROOT/scripts/wine-run.sh"
mkdir -p "$WINDOWS_BUILD" "$WINEPREFIX"  # (the wine server starts in the prefix's folder)
# One wine server for the whole run: by default it ends a few seconds after its last program, and
# a test that starts just then is cut off ("recvmsg: Connection reset by peer").
wineserver=/usr/lib/wine/wineserver64
command -v wineserver >/dev/null 2>&1 && wineserver=wineserver
"$wineserver" -k 2>/dev/null || true  # one of an earlier run, not persistent
"$wineserver" -w
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# A prefix of our own, made once before anything runs in it (making it prints to stderr).
"$wine_run" wineboot --init >/dev/null 2>&1 || true

"$KORVANE_ROOT/scripts/configure-windows.sh" "$WINDOWS_BUILD" "$KORVANE_WINDOWS_QT" \
    "$KORVANE_WINDOWS_JPEG" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$WINDOWS_BUILD" -j "$(nproc)"
step "built for Windows"
ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j "$(nproc)"
step "the model's tests passed under Wine"

# The hostile corpus and the fuzz target's seeds, as the Linux build writes them, through the
# Windows build's own decoders: each gives its picture or its own failure, within the budget.
hostile="$(mktemp -d)"
"$KORVANE_BUILD/tests/hostile_write" "$hostile" 2>/dev/null
win_name() { printf 'Z:%s' "${1//\//\\}"; }
"$wine_run" "$WINDOWS_BUILD/hostile_check.exe" "$(win_name "$hostile")" \
    "$(win_name "$WINDOWS_BUILD/imaging/libkorvane_graph.dll")" >"$hostile/result.txt" 2>/dev/null ||
    { tr -d '\r' <"$hostile/result.txt"; echo "test-windows: the hostile files failed under Wine"; exit 1; }
tr -d '\r' <"$hostile/result.txt" | tail -n 1
rm -rf "$hostile"
step "the hostile corpus and the fuzz seeds through the Windows decoders"

# The same tree, listed by both builds. Windows lists a folder in name order; Linux in the file
# system's order, so the tree is made on a tmpfs in the order that lists it by name (tmpfs lists
# the newest entry first, some kernels the oldest: both are tried).
linux_list="$KORVANE_BUILD/korvane-list"
windows_list="$WINDOWS_BUILD/korvane-list.exe"
tree_dir="${KORVANE_TREE_DIR:-$( [ -w /dev/shm ] && echo /dev/shm || echo /tmp)}"
work="$(mktemp -d "$tree_dir/korvane-windows.XXXXXX")"
trap 'rm -rf "$work"; "$wineserver" -k 2>/dev/null || true' EXIT

# make_tree DIR PATH...: creates the files (PATHs in name order), if it can so that DIR lists them
# by name (false when it cannot).
make_tree() {
    local dir="$1"; shift
    local order
    for order in reverse forward; do
        rm -rf "$dir"; mkdir -p "$dir"
        local paths=("$@")
        [ "$order" = reverse ] && mapfile -t paths < <(printf '%s\n' "$@" | tac)
        local p
        for p in "${paths[@]}"; do
            mkdir -p "$dir/$(dirname "$p")"
            printf 'x' >"$dir/$p"
        done
        local listed=1 d
        while IFS= read -r d; do
            [ "$(ls -U "$d")" = "$(LC_ALL=C ls "$d")" ] || listed=0
        done < <(find "$dir" -type d)
        [ "$listed" = 1 ] && return 0
    done
    return 1
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# list_both DIR: the list file of each build, as DIR.linux and DIR.windows.
list_both() {
    local dir="$1"
    "$linux_list" scan "$dir" >/dev/null
    mv "$dir/_random.dat" "$dir.linux"
    "$wine_run" "$windows_list" scan "$(windows_path "$dir")" >/dev/null
    mv "$dir/_random.dat" "$dir.windows"
}

# entries FILE: the entries of a list file, one per line without their number.
entries() { "$linux_list" dump "$1" | grep -v '^unshown=' | cut -d' ' -f2-; }

# The same entries at least, where no tree can be made that Linux lists by name.
same_entries() {
    echo "test-windows: no folder here lists in name order; $1 compared entry by entry" >&2
    diff <(entries "$work/$1.linux" | sort) <(entries "$work/$1.windows" | sort)
}

long_name="$(printf 'l%.0s' $(seq 1 246)).jpg"  # a 250-byte entry
ordered=1
make_tree "$work/flat" "a b.jpg" "c.jpeg" "d.png" "$long_name" "m.txt" "z.tga" || ordered=0
list_both "$work/flat"
if [ "$ordered" = 1 ]; then
    cmp "$work/flat.linux" "$work/flat.windows"
    echo "test-windows: list files of a flat tree byte-identical ($(stat -c %s "$work/flat.linux") bytes)"
else
    same_entries flat
fi

# In a tree with folders, names outside any ANSI code page (Cyrillic, Chinese, emoji) and a path
# past 300 characters as Windows names it, both lists hold the same bytes: '/' between folders and
# UTF-8, whichever system wrote them, so that one list serves a tree both open.
deep="k/q"
for i in 1 2 3 4; do deep="$deep/a-folder-with-a-rather-long-name-number-$i-on-the-way"; done
tree="$work/tree-with-a-name-long-enough-to-pass-three-hundred"
ordered=1
make_tree "$tree" "a.jpg" "k/b.png" "$deep/d.bmp" "k/q/c.gif" "p/e.jpg" "p/f.jpe" \
    "Фото/кот.jpg" "写真/猫.png" "😀/🐱.gif" || ordered=0
long="$(windows_path "$tree/$deep/d.bmp")"
[ "${#long}" -gt 300 ] || { echo "test-windows: the long path has ${#long} characters" >&2; exit 1; }
list_both "$tree"
work_tree="$(basename "$tree")"
[ "$(entries "$tree.windows" | wc -l)" -eq 9 ] ||
    { echo "test-windows: the Windows list misses names: $(entries "$tree.windows")" >&2; exit 1; }
if [ "$ordered" = 1 ]; then
    cmp "$tree.linux" "$tree.windows"
    echo "test-windows: list files of a tree with folders, Unicode names and a path of ${#long}" \
        "characters byte-identical"
else
    same_entries "$work_tree"
fi
step "the list files compared"

# The viewer itself, on an X server with a window manager.
"$KORVANE_ROOT/tests/e2e/windows_e2e.sh" "$WINDOWS_BUILD/korvane.exe" "$linux_list" \
    "$KORVANE_BUILD/tests/screen_probe" "$WINDOWS_BUILD/e2e"
step "the viewer's end-to-end cases passed under Wine"
"$KORVANE_ROOT/tests/e2e/windows_nas_e2e.sh" "$WINDOWS_BUILD/korvane.exe" "$KORVANE_BUILD/korvane" \
    "$linux_list" "$KORVANE_BUILD/tests/screen_probe" "$WINDOWS_BUILD/e2e"
step "a Windows and a Linux computer on one collection on the NAS"

"$KORVANE_ROOT/scripts/package-windows.sh" "$WINDOWS_BUILD"
step "the Windows packages built"
"$KORVANE_ROOT/tests/e2e/windows_package_e2e.sh" "$WINDOWS_BUILD"/package/korvane-*-setup.exe \
    "$KORVANE_BUILD/tests/screen_probe" "$WINDOWS_BUILD/e2e"
step "the installer tried under Wine"
echo "test-windows: done in ${SECONDS} s"
