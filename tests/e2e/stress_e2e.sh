#!/usr/bin/env bash
# The lap under stress, as a desktop hands it out: requests to end (SIGTERM, SIGINT, a kill, a lost
# display) while "Rebuild list..." walks a tree of a million files or while the first walk
# of a root runs, SIGTERM while the box of a failed save is up, a logout ending two instances on
# one root at once, a picture of thousands of scans, and a system without /proc. Judged by the
# exit status, the time to end and the list file on disk.
#   stress_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

marked() { "$list" dump "$1" | awk '$2 == 1 || $3 == 1' | wc -l; }
# rebuild: "Rebuild list..." chosen in the menu.
rebuild() {
    open_menu
    menu_key "Rebuild list..."
}
# rebuild_walks: "Rebuild list..." chosen, and the viewer walks the tree of $big. A warm tree of a
# million files is walked in about a second: it is looked for fifty times a second, one process a
# look (a look that read each descriptor of the viewer apart could miss the whole walk on a busy
# machine, as it once did).
rebuild_walks() {
    rebuild
    await_walk && return 0
    "$probe" --shot "$out/stress-no-walk.png"
    fail "the rebuild did not walk (stress-no-walk.png; $(windows_shown) windows shown;" \
        "$(ls "$big"/__stasis 2>/dev/null | wc -l) set aside; $(viewer_state))"
}
await_walk() {
    for _ in $(seq 500); do
        walking "$big" && return 0
        sleep 0.02
    done
    return 1
}
# walking FOLDER: the viewer has a folder below FOLDER open, as its walk does.
walking() {
    find "/proc/$viewer/fd" -mindepth 1 -maxdepth 1 -lname "$1/*" -xtype d 2>/dev/null | grep -q .
}

x_session_start 1280x800
big="$work/big"
mkdir -p "$big"
for i in 1 2 3; do "$probe" --photo "$big/p$i.jpg" 320x200 "$i"; done
"$list" scan "$big" >/dev/null
"$probe" --make-tree "$big" 1000000  # joins the tree after its list was made: the rebuild walks it
old="$(entry_count "$big")"
cp "$big/_random.dat" "$work/old.dat"
# (Looking for new pictures at start would bring the million into the old list first.)
set_setting cfgUpdateAtStart False

# A request to end while the rebuild walks: the process ends, the old list with its lap stays.
# (Escape on the viewer during the walk is the window tests' case: a key cannot be aimed at the
# viewer's window from here while the menu's grab or the progress window holds the keyboard.)
for how in TERM INT KILL; do
    start_viewer "$big" KORVANE_AUTOSAVE_MS=200
    press 2
    rebuild_walks
    kill "-$how" "$viewer"
    if [ "$how" = KILL ]; then
        wait "$viewer" 2>/dev/null || true
        viewer=""
    else
        expect_status 0 "SIG$how during the rebuild" 5
    fi
    now="$(entry_count "$big")"
    echo "SIG$how during the rebuild of 1,000,000 files: $now entries on disk ($old before), $(marked "$big") marked"
    [ "$now" = "$old" ] || fail "SIG$how during the rebuild left $now entries, not the old $old"
done

# The display goes away while the rebuild walks, and as it ends (the walk of a million files takes
# a second or two): the old list is saved on the way out, or the new one whole, and the viewer never
# crashes (it once did, as the statics went while the other threads still ran).
for delay in 0 0.2 0.4 0.7 1.4; do
    start_viewer "$big"
    rebuild_walks
    sleep "$delay"
    x_session_stop
    expect_ended "the viewer outlived its display during the rebuild"
    now="$(entry_count "$big")"
    echo "display lost ${delay} s into the rebuild: status $ended_status, $now entries on disk"
    [ "$now" = "$old" ] || [ "$now" -gt 1000000 ] ||
        fail "a lost display during the rebuild left $now entries"
    x_session_start 1280x800
    cp "$work/old.dat" "$big/_random.dat"  # the old list again, for the next rebuild to replace
done

# SIGTERM during the first walk of a root, before any window: it ends at once and writes nothing.
rm -f "$big/_random.dat"
"$korvane" "$big" &
viewer=$!
await_walk || fail "the start-up walk was not seen ($(viewer_state))"
start="$(date +%s%N)"
kill -TERM "$viewer"
expect_status 0 "SIGTERM during the start-up walk" 5
echo "SIGTERM during the start-up walk: ended in $(( ($(date +%s%N) - start) / 1000000 )) ms"
[ -e "$big/_random.dat" ] && fail "the start-up walk wrote a list when it was stopped"
rm -rf "$big"

# SIGTERM while the box of a failed save is up: the failure is told and the process ends, non-zero.
frozen="$work/frozen"
mkdir -p "$frozen"
for i in 1 2 3; do "$probe" --photo "$frozen/p$i.jpg" 320x200 "$i"; done
"$list" scan "$frozen" >/dev/null
if [ "$(id -u)" -eq 0 ] && mount --bind "$frozen" "$frozen" 2>/dev/null &&
    mount -o remount,ro,bind "$frozen" 2>/dev/null; then
    readonly_mount="$frozen"
    start_viewer "$frozen"
    press 1
    xdotool key Escape
    for _ in $(seq 50); do
        [ -n "$(xdotool search --onlyvisible --pid "$viewer" --name '^Korvane$' 2>/dev/null)" ] &&
            break
        sleep 0.1
    done
    sleep 0.5
    kill -TERM "$viewer"
    expect_status 1 "SIGTERM over the save-failure box" 5
    echo "SIGTERM over the save-failure box: ended with status 1"
    umount "$frozen" && readonly_mount=""
else
    echo "SKIP the save-failure box: cannot mount read-only here"
fi

# A logout ends two instances on one root at the same moment: neither's marks are lost. Each sends
# pictures to the trash, so the folder itself tells what both did: every file gone is marked
# removed in the list on disk, and every entry marked removed is a file gone.
twice="$work/twice"
mkdir -p "$twice" "$work/runtime2"
chmod 700 "$work/runtime2"
for i in $(seq 40); do "$probe" --photo "$twice/p$i.jpg" 160x100 "$i"; done
trash() {
    for _ in $(seq "$1"); do xdotool key Delete; sleep 0.3; done
}
for round in 1 2 3 4; do
    "$list" scan "$twice" >/dev/null
    start_viewer "$twice"
    first="$viewer"
    trash 3
    start_viewer "$twice" XDG_RUNTIME_DIR="$work/runtime2"
    second="$viewer"
    trash 3
    kill -TERM "$first" "$second"
    viewer="$first"
    expect_status 0 "SIGTERM to the first of two"
    viewer="$second"
    expect_status 0 "SIGTERM to the second of two"
    "$list" dump "$twice" | awk '$1 ~ /^[0-9]+$/ { print $3, $4 }' |
        while read -r removed name; do
            if [ -e "$twice/$name" ]; then echo "$removed kept $name"; else echo "$removed gone $name"; fi
        done >"$work/twice.txt"
    gone="$(grep -c ' gone ' "$work/twice.txt" || true)"
    unmarked="$(grep -c '^0 gone ' "$work/twice.txt" || true)"
    echo "two instances ended at once, round $round: $gone pictures trashed, $unmarked of them not marked"
    [ "$gone" -ge 3 ] || fail "round $round: only $gone pictures went to the trash"
    [ "$unmarked" -eq 0 ] || fail "round $round: $unmarked trashed pictures lost their mark"
    [ "$(grep -c '^1 kept ' "$work/twice.txt" || true)" -eq 0 ] ||
        fail "round $round: a picture still there is marked removed"
done

# A picture of 2,000 scans as the only picture: refused at once, the window answers, Escape ends it.
scans="$work/scans"
mkdir -p "$scans"
"$probe" --hostile-file scans.jpg "$scans/scans.jpg"
start_viewer "$scans"
start="$(date +%s%N)"
close_viewer
echo "a picture of 2,000 scans first: Escape ended the viewer in $(( ($(date +%s%N) - start) / 1000000 )) ms"
[ "$("$list" dump "$scans" | awk '$4 == "scans.jpg" { print $3 }')" = 1 ] ||
    fail "the picture of 2,000 scans was not dropped"

# No /proc (a chroot, a container): the imaging module loads and the list file is written.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    noproc="$work/noproc"
    mkdir -p "$noproc"
    for i in 1 2 3; do "$probe" --photo "$noproc/p$i.jpg" 320x200 "$i"; done
    unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" "$1"' "$korvane" "$noproc" &
    viewer=$!
    await_window 10
    xdotool windowactivate "$(viewer_window)" >/dev/null 2>&1 || true
    sleep 1
    press 1
    close_viewer
    [ "$(marked "$noproc")" -eq 2 ] || fail "without /proc the lap was not saved"
    echo "without /proc: the module loaded, the lap was saved"
else
    echo "SKIP without /proc: no mount namespace here"
fi

x_session_stop
echo "stress e2e passed"
