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

# The Windows computer opens the collection first and saves its list; the Linux one opens the lap.
# (Wine renames no file on this share: the share refuses to rename a file open through its own
# client, and Wine renames through an open file. So the Windows viewer's saves wait beside the
# list, whole, for the Linux one to take them in.)
list_or_waiting() { [ -e "$pics/_random.dat" ] || [ -e "$pics/_random.dat.pending" ]; }
start windows-pc
wait_for 30 list_or_waiting ||
    fail "the Windows viewer saved no list on the share (the screen: $(shot windows-nas-no-list))"
start linux-pc
at_once "press 12"
computer windows-pc; xdotool key Escape
expect_closed "Escape on the Windows computer"
computer linux-pc; xdotool key Escape
expect_closed "Escape on the Linux computer"
expect_kept "a Windows and a Linux computer at once"

# Each starts again on the lap the other left: nothing doubled, nothing unmarked.
start windows-pc
press 3
xdotool key Escape
expect_closed "Escape on the Windows computer"
expect_kept "the Windows computer on the lap" waiting
start linux-pc
press 3
xdotool key Escape
expect_closed "Escape on the Linux computer"
expect_kept "the Linux computer on the lap after it"

echo "windows nas e2e passed"
