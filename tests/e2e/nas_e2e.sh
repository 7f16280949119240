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
source "$(dirname "${BASH_SOURCE[0]}")/computers_lib.sh"

pics="$work/share"
picture_count=100  # (more than the rounds below show: no lap ends on the way)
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

# The desk's clock runs a minute ahead of the share's and the laptop's (its wall clock: libfaketime
# in the desk's viewer alone). Each judges a lock's age by the share's own clock, so neither takes
# the other's lock from a save under way, and no mark is lost. A watcher on the server's disk
# counts the times the lock passed from one computer's text to the other's with no moment free:
# smbnetfs makes a file "exclusively" by a look and a create, so two computers that make the lock
# at the same moment both do, the later one's text stands, and the other saves again.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
if [ -e "$faketime_lib" ]; then
    python3 - "$pics/_random.dat.lock" >"$work/lock-passes" <<'WATCH' &
import signal, sys, time
# A lock passes straight on when its text (whose key line no two locks share) turns into another
# computer's with no moment free between, within 2 ms of its making: before its holder could
# have saved. Handed on at the end of a save, a lock has lived for the save's round trips.
path, held, since, passes = sys.argv[1], None, 0.0, 0
signal.signal(signal.SIGTERM, lambda *_: (print(passes), sys.exit(0)))
while True:
    try:
        with open(path, "rb") as f:
            text = f.read(1024)
    except OSError:
        text = None
    now = time.monotonic()
    if text and text != held:
        if held and text.split(b",")[0] != held.split(b",")[0] and now - since < 0.002:
            passes += 1
        since = now
    held = text
    time.sleep(0.0005)
WATCH
    watcher=$!
    start desk FAKETIME=+60s FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$faketime_lib"
    start laptop
    at_once "press 15"
    computer desk; xdotool key Escape
    computer laptop; xdotool key Escape
    computer desk; expect_closed "Escape on the desk a minute ahead"
    computer laptop; expect_closed "Escape on the laptop"
    kill -TERM "$watcher"; wait "$watcher" 2>/dev/null || true
    echo "a clock a minute ahead: the lock passed straight from one computer to the other" \
        "$(cat "$work/lock-passes") times"
    expect_kept "the desk's clock a minute ahead of the share's"
else
    echo "SKIP (in part): no libfaketime for a computer with a clock ahead"
fi

# A lock left by a computer that ended during its save an hour ago, found stale by both at once:
# one takes it over, the other waits for that one's save, and no mark is lost.
printf 'gone, process 1, since an hour ago\nkey 0\n' >"$pics/_random.dat.lock"
touch -d '1 hour ago' "$pics/_random.dat.lock"
start desk
start laptop
at_once "press 8"
computer desk; xdotool key Escape
computer laptop; xdotool key Escape
computer desk; expect_closed "Escape on the desk after the stale lock"
computer laptop; expect_closed "Escape on the laptop after the stale lock"
expect_kept "a stale lock found by both computers at once"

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
wait_for 120 has_entries $((picture_count + 1600)) || fail "the update did not bring the new files ($(entry_count "$pics"))"
xdotool key Escape
expect_closed "Escape on the laptop after the update"

echo "nas e2e passed"
