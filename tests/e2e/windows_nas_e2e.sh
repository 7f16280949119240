#!/usr/bin/env bash
# A Windows computer and a Linux one on one collection on the NAS (a Samba server of the test's
# own, each computer its own SMB client): the Windows viewer under Wine through a drive letter that
# maps its mount, the Linux viewer through the other mount, each on its X server, stepping at once
# with background saves every 300 ms, in folders named in Cyrillic and Chinese. Judged by the list
# file on the server's disk: one lap, every picture once (each system's spelling of a path is the
# same entry), every mark either made kept, nothing of the list's left beside it.
#   windows_nas_e2e.sh KORVANE_EXE KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
# KORVANE, KORVANE_LIST and SCREEN_PROBE are the Linux build's. WINEPREFIX names a prefix made
# beforehand.
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
source "$here/wine_session.sh"
source "$here/nas_session.sh"
nas_usable || { echo "SKIP: a NAS of the test's own needs root, FUSE, smbd and smbnetfs"; exit 0; }
windows_program="$1"
shift
e2e_begin "$@"
export LC_ALL=C.UTF-8
source "$here/computers_lib.sh"

pics="$work/share"
mkdir -p "$pics/Фото" "$pics/写真/2026"
pictures "$pics" 20
pictures "$pics/Фото" 10 f
pictures "$pics/写真/2026" 10 x
picture_count=40
nas_start "$pics"
new_computer windows-pc windows
wine_session_start
trap 'wine_server -k 2>/dev/null || true; nas_stop; e2e_cleanup' EXIT
trap 'exit 143' TERM INT
new_computer linux-pc

# The Windows computer opens the collection first and makes its list; the Linux one opens the lap.
start windows-pc
wait_for 30 test -e "$pics/_random.dat" || fail "the Windows viewer saved no list on the share"
start linux-pc
at_once "press 12"
computer windows-pc; xdotool key Escape
computer linux-pc; xdotool key Escape
computer windows-pc; expect_closed "Escape on the Windows computer"
computer linux-pc; expect_closed "Escape on the Linux computer"
expect_kept "a Windows and a Linux computer at once"

# Each starts again on the lap the other left: nothing doubled, nothing unmarked.
start linux-pc
press 3
xdotool key Escape
expect_closed "Escape on the Linux computer"
start windows-pc
press 3
xdotool key Escape
expect_closed "Escape on the Windows computer"
expect_kept "each again on the other's lap"

echo "windows nas e2e passed"
