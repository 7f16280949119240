#!/usr/bin/env bash
# New pictures join the lap at start: the viewer walks its root in the background once the first
# picture is on screen, at the lowest priority, and appends what it finds, unshown, every old
# entry and mark kept. A close while the walk runs ends it and changes nothing. Judged by the
# list file on disk, the walk's thread as the system shows it, and a screenshot.
#   update_e2e.sh KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin "$@"

# pictures DIR N [NAME]: N small photo-like pictures NAME1.jpg ... (p1.jpg ... by default).
has_entries() { [ "$(entry_count "$1")" -eq "$2" ]; }
# walk_thread: the task id of the viewer's update walk, empty when none runs.
walk_thread() {
    grep -lx 'korvane-update' /proc/"$viewer"/task/*/comm 2>/dev/null | head -n 1 |
        sed 's#/proc/[0-9]*/task/\([0-9]*\)/comm#\1#' || true
}

x_session_start 1280x800
pics="$work/pics"
pictures "$pics" 8
pictures "$pics/trip" 4 t

# A first run: the list is built at start (nothing to look for), four pictures shown.
start_viewer "$pics"
press 3
close_viewer
"$list" dump "$pics" | sed '$d' >"$work/before.txt"
[ "$(awk '$2 == 1' "$work/before.txt" | wc -l)" -eq 4 ] || fail "the first run did not save its lap"

# Pictures arrive in an old folder and a new one; two are deleted. The next start finds them.
pictures "$pics/trip" 2 new
pictures "$pics/2026/summer" 3 s
rm "$pics/p1.jpg" "$pics/p2.jpg"
start_viewer "$pics" KORVANE_AUTOSAVE_MS=300
wait_for 10 has_entries "$pics" 17 ||
    fail "the new pictures did not join the list ($(entry_count "$pics") entries)"
import -window root "$out/update-joined.png"
press 2
close_viewer
"$list" dump "$pics" | sed '$d' >"$work/after.txt"
# Entries 1 to 12: the same pictures in the same places, with every mark of before (the second
# run marked three more); 13 to 17: the five new ones.
awk 'NR == FNR { path[$1] = $4; shown[$1] = $2; removed[$1] = $3; next }
     $1 in path {
         if ($4 != path[$1]) { print "entry " $1 " moved: " path[$1] " -> " $4; bad = 1 }
         if ($2 < shown[$1] || $3 < removed[$1]) { print "entry " $1 " lost a mark"; bad = 1 }
         # (a deleted picture the viewer met is removed then, as always)
         if ($3 > removed[$1] && $4 !~ /^p[12]\.jpg$/) { print "entry " $1 " removed"; bad = 1 }
         next
     }
     { if ($4 !~ /^(trip\/new[12]|2026\/summer\/s[123])\.jpg$/) { print "not new: " $0; bad = 1 } }
     END { exit bad }' "$work/before.txt" "$work/after.txt" || {
    paste "$work/before.txt" "$work/after.txt"
    fail "the update changed the old entries"
}
new_shown="$(awk '$1 > 12 && $2 == 1' "$work/after.txt" | wc -l)"
echo "update at start: 12 entries kept with their marks, 5 new appended ($new_shown of them shown since)"
[ "$(wc -l <"$work/after.txt")" -eq 17 ] || fail "the list does not hold 17 entries"

# A large tree: the walk takes a while. Its thread runs at the lowest CPU and I/O priority, and a
# close while it runs ends the program at once and leaves the list as it was.
large="$work/large"
python3 - "$large" <<'PY'
import os, sys
root = sys.argv[1]
for f in range(20000):
    folder = os.path.join(root, f"f{f // 100:03d}", f"{f:05d}")
    os.makedirs(folder)
    for i in range(5):
        open(os.path.join(folder, f"i{i}.jpg"), "w").close()
PY
pictures "$large" 1 shown
"$list" scan "$large" >/dev/null
cp "$large/_random.dat" "$work/large.dat"
mkdir -p "$large/zz-new" && : >"$large/zz-new/late.jpg"
sync
[ -w /proc/sys/vm/drop_caches ] && echo 3 >/proc/sys/vm/drop_caches || true
E2E_SETTLE=0 start_viewer "$large" KORVANE_AUTOSAVE_MS=600000
task=""
for _ in $(seq 50); do
    task="$(walk_thread)"
    [ -n "$task" ] && break
    sleep 0.05
done
[ -n "$task" ] || fail "no walk ran after the start"
nice="$(awk '{ print $19 }' "/proc/$viewer/task/$task/stat")"
io="$(ionice -p "$task" 2>/dev/null || echo unknown)"
echo "the walk's thread: nice $nice, I/O class $io"
[ "$nice" -eq 19 ] || fail "the walk does not run at the lowest CPU priority"
case "$io" in idle*) ;; *) fail "the walk does not read at the idle I/O priority" ;; esac
still=""
[ -n "$(walk_thread)" ] && still=yes
start="$(date +%s%N)"
close_viewer
took=$((($(date +%s%N) - start) / 1000000))
echo "closed in $took ms, the walk ${still:+still }running at the close"
cmp -s <("$list" dump "$large" | sed '$d' | awk '{ print $1, $4 }') \
    <("$list" dump "$work/large.dat" | sed '$d' | awk '{ print $1, $4 }') ||
    fail "a close during the walk changed the list's entries"
[ "$still" = yes ] || echo "NOTE: the walk ended before the close could meet it"
x_session_stop
echo "update e2e passed"
