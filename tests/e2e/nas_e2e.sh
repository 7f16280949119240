#!/usr/bin/env bash
# One collection on a NAS, opened by two computers: a Samba server of the test's own and two SMB
# clients (each its own smbnetfs mount), two viewers each with its own X server, home, runtime
# folder and computer name. Both step through the same root with background saves every 300 ms;
# one is killed during its save; the server goes away during a save and comes back. Judged by the
# list file on the server's disk: sound, every mark either computer made kept, no entry doubled,
# no lock or temporary file left in the folder.
#   nas_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/nas_session.sh"
nas_usable || { echo "SKIP: a NAS of the test's own needs root, FUSE, smbd and smbnetfs"; exit 77; }
e2e_begin "$@"
trap 'nas_stop; e2e_cleanup' EXIT
trap 'exit 143' TERM INT  # (ctest ends a test that overran: the NAS goes too)
program="$korvane"

# Each computer: its X server, its home, its computer name (a namespace of its own: a lock names
# its computer), its mount of the share and what its viewer told it marked.
declare -A c_display c_viewer c_share
current=""
# computer NAME: what follows happens on the computer NAME.
computer() {
    [ -n "$current" ] && c_viewer[$current]="$viewer"
    current="$1"
    export DISPLAY="${c_display[$1]}" HOME="$work/$1" XDG_CONFIG_HOME="$work/$1/config" \
           XDG_DATA_HOME="$work/$1/data" XDG_RUNTIME_DIR="$work/$1/runtime"
    viewer="${c_viewer[$1]:-}"
    share="${c_share[$1]}"
    korvane="$work/$1/korvane"
}
# new_computer NAME: an X server, a home and a mount of the share for NAME.
new_computer() {
    x_session_start 1280x800
    c_display[$1]="$DISPLAY"
    mkdir -p "$work/$1/config" "$work/$1/data" "$work/$1/runtime"
    chmod 700 "$work/$1/runtime"
    nas_mount "$1"
    c_share[$1]="$nas_share"
    # The viewer under the computer's own name (unshare and sh exec it: its process is the one
    # started).
    printf '#!/bin/sh\nexec unshare --uts sh -c '\''hostname "$0" && exec "$@"'\'' %s %s "$@"\n' \
        "$1" "$program" >"$work/$1/korvane"
    chmod +x "$work/$1/korvane"
}
# start NAME: NAME's viewer on its mount of the share, saving every 300 ms.
start() {
    computer "$1"
    start_viewer "$share" KORVANE_AUTOSAVE_MS=300 KORVANE_SHOWN_LOG="$work/$1/shown.log"
}
# at_once COMMAND: COMMAND on both computers at the same time.
at_once() {
    local pids=() name
    for name in desk laptop; do
        (computer "$name"; eval "$1") &
        pids+=($!)
    done
    wait "${pids[@]}"
}
# made: every picture a viewer marked shown, by either computer, once each.
made() { cat "$work"/*/shown.log 2>/dev/null | sort -u; }
on_disk() { "$list" dump "$pics" | awk '$2 == 1 { print $4 }' | sort -u; }
# expect_kept WHAT: the list on the server's disk is sound, holds every picture once, and every
# mark made is on it; no lock or temporary file is left beside it.
expect_kept() {
    "$list" check "$pics" >/dev/null || fail "$1: the list is not sound: $("$list" check "$pics")"
    local entries doubled lost
    entries="$(entry_count "$pics")"
    doubled="$("$list" dump "$pics" | sed '$d' | awk '{ print $4 }' | sort | uniq -d | wc -l)"
    lost="$(comm -23 <(made) <(on_disk) | wc -l)"
    echo "$1: $(($(made | wc -l) - lost)) of $(made | wc -l) marks made kept; $entries entries"
    [ "$entries" -eq "$picture_count" ] && [ "$doubled" -eq 0 ] ||
        fail "$1: $entries entries for $picture_count pictures, $doubled doubled"
    [ "$lost" -eq 0 ] || fail "$1: $lost marks lost: $(comm -23 <(made) <(on_disk) | head -n 5)"
    local left
    left="$(ls -A "$pics" | grep -v '^p[0-9]*\.jpg$\|^_random\.dat$' || true)"
    [ -z "$left" ] || fail "$1: left in the folder: $left ($(cat "$pics/_random.dat.lock" 2>/dev/null))"
}
has_entries() { [ "$(entry_count "$pics")" -eq "$1" ]; }
# all_saved: every mark made is on the server's disk.
all_saved() { [ -z "$(comm -23 <(made) <(on_disk))" ]; }

pics="$work/share"
picture_count=60
pictures "$pics" "$picture_count"
nas_start "$pics"
new_computer desk
new_computer laptop

# The desk opens the collection first and makes its list; the laptop opens the same lap.
start desk
wait_for 20 test -e "$pics/_random.dat" || fail "the desk saved no list on the share"
start laptop

# Both step through at once, each saving every 300 ms while the other reads the list for its merge.
at_once "press 12"
computer desk; xdotool key Escape
computer laptop; xdotool key Escape
computer desk; expect_closed "Escape on the desk"
computer laptop; expect_closed "Escape on the laptop"
expect_kept "two computers at once"

# The laptop reads the list the whole time (its file open through its mount): the desk's saves
# cannot replace the list, and are kept whole beside it; the desk ends cleanly. Once the laptop
# lets go, its viewer takes them in, and its own save leaves the list alone in the folder.
(exec 3<"${c_share[laptop]}/_random.dat"; sleep 60) &
reader=$!
sleep 1
before="$("$list" dump "$pics" | md5sum)"
start desk
press 3
xdotool key Escape
expect_closed "Escape on the desk while the laptop reads the list"
[ -e "$pics/_random.dat.pending" ] || fail "the desk's save was not kept beside the list"
[ "$("$list" dump "$pics" | md5sum)" = "$before" ] || fail "the list changed while it was held open"
kill "$reader"
wait "$reader" 2>/dev/null || true
start laptop
press 2
xdotool key Escape
expect_closed "Escape on the laptop"
expect_kept "a save kept beside a list held open"

# lock_seen: whether the list's lock file appears on the server's disk within 20 s (looked for
# without pause: a save over the loopback holds it for some milliseconds).
lock_seen() {
    local end=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$end" ]; do [ -e "$pics/_random.dat.lock" ] && return 0; done
    return 1
}

# The desk is killed during a save: the list stays sound. Its lock, left behind, names a computer
# the laptop cannot ask: the laptop's saves wait (saying so) until it is stale, then take it over.
start desk
press 2
wait_for 20 all_saved || fail "the desk's background saves did not save its marks (missing:" \
    "$(comm -23 <(made) <(on_disk) | tr '\n' ' '); in the folder: $(ls -A "$pics" | grep -v jpg);" \
    "screen: $(shot nas-unsaved))"
computer desk
key space
lock_seen || fail "the desk's save never took the lock"
kill -KILL "$viewer"
expect_gone "the kill"
sleep 1  # (what its mount had sent before the kill still arrives)
"$list" check "$pics" >/dev/null || fail "a kill during a save left the list unsound"
left=""
if [ -e "$pics/_random.dat.lock" ]; then
    left="$(cat "$pics/_random.dat.lock")"
    left="${left:-(empty: the kill came between its making and its naming)}"
fi
echo "killed during a save; the lock file left: ${left:-none}"
# The marks of the save the kill cut short are lost with it: the last picture's (and only it).
killed_last="$(tail -n 1 "$work/desk/shown.log")"
sed -i '$d' "$work/desk/shown.log"
start laptop
press 2
if [ -n "$left" ]; then
    wait_for 5 test ! -e "$pics/_random.dat.lock" &&
        fail "the lock of the killed computer was taken over at once, not left to go stale"
    shot nas-waiting-for-stale-lock >/dev/null
    wait_for 40 test ! -e "$pics/_random.dat.lock" || fail "the stale lock was never taken over"
fi
press 2
xdotool key Escape
expect_closed "Escape on the laptop after the kill"
expect_kept "a computer killed during its save"
grep -qx "$killed_last" <(on_disk) && echo "(the killed save's last mark was kept as well)"

# The NAS goes away during a save and comes back: the list is the old one or the new one, the
# viewer goes on, and the lap is saved again once the share is back.
start desk
press 2
computer desk
key space
lock_seen || fail "the desk's save never took the lock"
nas_server_stop
# The share's client replaces a file by removing it and renaming the new one in: cut short between
# the two, the new list is whole under its temporary name, where a start finds it.
if "$list" check "$pics" >/dev/null; then
    echo "the NAS went away during a save: the list whole"
else
    [ ! -e "$pics/_random.dat" ] || fail "the server's end during a save left the list unsound"
    cut="$(ls "$pics" | grep -x '_random\.dat\.[A-Za-z0-9]\{6\}' | head -n 1 || true)"
    [ -n "$cut" ] || fail "the server's end during a save left no list"
    mkdir -p "$work/cut"
    cp "$pics/$cut" "$work/cut/_random.dat"
    "$list" check "$work/cut" >/dev/null || fail "the save cut short left no whole list"
    echo "the NAS went away during a save: between the removal and the rename, the new list whole"
fi
sleep 3
nas_server_start
press 3
xdotool key Escape
expect_closed "Escape on the desk once the NAS was back"
expect_kept "the NAS gone during a save and back"

# Over a slow share (2 ms each way) the first picture shows while the update still walks the
# tree, and the new files join the lap once it has walked it.
for f in $(seq 40); do
    mkdir -p "$pics/2026/event$f"
    for i in $(seq 40); do : >"$pics/2026/event$f/new$i.jpg"; done
done
nas_delay 2
start laptop
walking() { grep -qx 'korvane-update' /proc/"$viewer"/task/*/comm 2>/dev/null; }
[ -s "$work/laptop/shown.log" ] && walking ||
    fail "the first picture did not show while the update walked the slow share"
read -r _ _ w h <<<"$("$probe" --bbox "$(shot nas-slow-first)" $(window_box | cut -d' ' -f1,2))"
[ "$w" -gt 100 ] && [ "$h" -gt 100 ] || fail "no picture on the screen while the update walked"
echo "over the slow share the first picture showed while the update walked"
wait_for 120 has_entries 1660 || fail "the update did not bring the new files ($(entry_count "$pics"))"
xdotool key Escape
expect_closed "Escape on the laptop after the update"

echo "nas e2e passed"
