#!/usr/bin/env bash
# The lap survives what the desktop does: a logout's SIGTERM, a closed terminal's SIGHUP, a display
# that goes away, a root the list cannot be written to, a second instance on the same root, and a
# kill in the middle of a background save. Judged by the list file on disk.
#   lap_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

# pictures DIR N: N small photo-like pictures.
shown_names() { "$list" dump "$1" | awk '$2 == 1 { print $4 }' | sort; }

# end_with SIGNAL: the viewer closes on the signal, cleanly, and its lap is on disk.
end_with() {
    kill "-$1" "$viewer"
    expect_closed "SIG$1"
}

x_session_start 1280x800
pics="$work/pics"
pictures "$pics" 20

for signal in TERM HUP; do
    before="$( [ -f "$pics/_random.dat" ] && shown "$pics" || echo 0)"
    start_viewer "$pics"
    press 3
    end_with "$signal"
    after="$(shown "$pics")"
    echo "SIG$signal after 4 pictures: $before shown before, $after after"
    [ "$after" -eq $((before + 4)) ] || fail "SIG$signal did not save the pictures shown"
done

# Two quick taps of Right, the second's press sent with no pause after the first's release (as a
# busy server delivers a user's quick taps: both stamped with the same time, which Qt takes for a
# key's repeat): each is a step, once the pictures next are prepared. Three pictures shown.
quick="$work/quick"
pictures "$quick" 6
start_viewer "$quick"
wait_idle || fail "the viewer was still busy preparing 30 s after its start"
xdotool key --delay 0 Right Right
sleep 1
close_viewer
echo "two quick taps of Right: $(shown "$quick") pictures shown"
[ "$(shown "$quick")" -eq 3 ] || fail "two quick taps did not take two steps"

# The display goes away: the X server is killed under the viewer.
before="$(shown "$pics")"
start_viewer "$pics"
press 2
x_session_stop
expect_ended "the viewer outlived its display"
after="$(shown "$pics")"
echo "display lost after 3 pictures: $before shown before, $after after"
[ "$after" -eq $((before + 3)) ] || fail "a lost display lost the lap"

# A root the list cannot be written to: the close says so, and the old file stays.
x_session_start 1280x800
frozen="$work/frozen"
pictures "$frozen" 6
start_viewer "$frozen"
close_viewer
cp "$frozen/_random.dat" "$work/frozen.dat"
if mount --bind "$frozen" "$frozen" 2>/dev/null && mount -o remount,ro,bind "$frozen" 2>/dev/null; then
    readonly_mount="$frozen"
elif [ "$(id -u)" -ne 0 ]; then
    chmod a-w "$frozen"
else
    readonly_mount=""
    echo "SKIP read-only root: cannot mount read-only here"
fi
if [ -n "$readonly_mount" ] || [ "$(id -u)" -ne 0 ]; then
    start_viewer "$frozen"
    press 2
    main_window="$(xdotool search --pid "$viewer" --name '^Korvane$' 2>/dev/null | head -n 1 ||
                   true)"
    xdotool key Escape
    box=""
    for _ in $(seq 50); do
        box="$(xdotool search --onlyvisible --pid "$viewer" --name '^Korvane$' 2>/dev/null |
               grep -vx "$main_window" | head -n 1 || true)"
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "a failed save at close showed no box"
    sleep 0.5
    "$probe" --shot "$out/lap-save-failed.png"
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    xdotool key Return
    expect_status 1 "the save-failure box"
    cmp -s "$frozen/_random.dat" "$work/frozen.dat" || fail "the old list file was not kept"
    [ -n "$readonly_mount" ] && umount "$readonly_mount" && readonly_mount=""
    chmod u+w "$frozen"
fi

# Two instances on one root, each with its own runtime folder (two logins): nothing either showed
# is lost, whichever closes last. (No background saves here: the second's marks reach the disk
# only when it closes, after the first.)
twice="$work/twice"
pictures "$twice" 20
"$list" scan "$twice" >/dev/null
mkdir -p "$work/runtime2" && chmod 700 "$work/runtime2"
start_viewer "$twice" KORVANE_AUTOSAVE_MS=600000
first="$viewer"
press 2
start_viewer "$twice" XDG_RUNTIME_DIR="$work/runtime2" KORVANE_AUTOSAVE_MS=600000
second="$viewer"
press 2
viewer="$first"
xdotool windowactivate --sync "$(viewer_window)" >/dev/null 2>&1 || true
wait_for 5 in_front || fail "the first instance did not come to the front"
close_viewer
shown_names "$twice" >"$work/first.txt"
viewer="$second"
xdotool windowactivate --sync "$(viewer_window)" >/dev/null 2>&1 || true
wait_for 5 in_front || fail "the second instance did not come to the front"
close_viewer
shown_names "$twice" >"$work/union.txt"
echo "two instances: the first saved $(wc -l <"$work/first.txt"), both together $(wc -l <"$work/union.txt")"
[ -z "$(comm -23 "$work/first.txt" "$work/union.txt")" ] ||
    fail "the second instance's save lost the first one's marks"
[ "$(wc -l <"$work/union.txt")" -gt "$(wc -l <"$work/first.txt")" ] ||
    fail "the second instance's marks are missing"

# Killed while a large list is saved in the background: the list on disk is always whole, and no
# temporary file is left in the folder.
large="$work/large"
mkdir -p "$large"
"$probe" --make-list "$large" 1000000
# saving FOLDER: the viewer is writing a list into FOLDER (a file open there that is neither the
# list it read nor the lock: the save's temporary file, nameless or not).
saving() {
    local fd target
    for fd in "/proc/$viewer/fd/"*; do
        target="$(readlink "$fd" 2>/dev/null)" || continue
        case "$target" in
            "$1/_random.dat" | "$1/_random.dat.lock" | "$1") ;;
            "$1"/*) return 0 ;;
        esac
    done
    return 1
}
# in_save FOLDER: a picture every quarter second, so that there is always a change to save, until
# a save is seen writing (saves are spaced: the next comes some twenty times a save's length after
# the last); false after 20 s.
in_save() {
    local i
    for i in $(seq 400); do
        saving "$1" && return 0
        [ $((i % 5)) -eq 1 ] && xdotool key space
        sleep 0.05
    done
    return 1
}
# Each kill lands in a save: once the save's file is seen open, 0 to 120 ms into it (a save of a
# million entries takes some 200 ms and more).
for into_ms in 0 30 60 90 120; do
    start_viewer "$large" KORVANE_AUTOSAVE_MS=500
    in_save "$large" || fail "no background save was seen"
    sleep "0.$(printf '%03d' "$into_ms")"
    kill -9 "$viewer"
    wait "$viewer" 2>/dev/null || true
    viewer=""
    "$list" check "$large" | grep -q '^ok: 1000000 entries' || fail "the list was damaged by a kill"
    litter="$(ls -a "$large" | grep '^_random\.dat\.' | grep -vc '\.lock$' || true)"
    [ "$litter" -eq 0 ] || fail "a killed save left $litter temporary files"
done
echo "five kills in background saves of 1,000,000 entries: list whole, no temporary file"
x_session_stop
echo "lap e2e passed"
