# Sourced after e2e_lib.sh and nas_session.sh: computers that open one collection on the NAS.
# Each has its X server, its home, its computer name (a lock names its computer), its mount of
# the share, and what its viewer told it marked. A Windows computer (after wine_session.sh) runs
# the Windows viewer under Wine, the share on a drive letter of its own that maps its mount.
#   new_computer NAME [windows]   the computer NAME (once the NAS is started)
#   computer NAME                 what follows happens on NAME
#   start NAME [VAR=VALUE...]     NAME's viewer on the share, saving every 300 ms (with VARs set)
#   at_once COMMAND               COMMAND on every computer at the same time
#   expect_kept WHAT [waiting]    the list on the server's disk ($pics) is sound, holds each of
#                                 $picture_count pictures once and every mark made; nothing of
#                                 the list's (a lock, a pending save, a temporary) lies beside it
#                                 (with "waiting": but a sound pending save, whose marks count)
declare -A c_display c_viewer c_share c_target c_program
computers=()
current=""
linux_program="$korvane"

computer() {
    [ -n "$current" ] && c_viewer[$current]="$viewer"
    current="$1"
    export DISPLAY="${c_display[$1]}" HOME="$work/$1" XDG_CONFIG_HOME="$work/$1/config" \
           XDG_DATA_HOME="$work/$1/data" XDG_RUNTIME_DIR="$work/$1/runtime"
    viewer="${c_viewer[$1]:-}"
    share="${c_share[$1]}"
    e2e_target="${c_target[$1]}"
    korvane="${c_program[$1]}"
    export KORVANE_MENU_LOG="$menu_log"
    [ "$e2e_target" = wine ] && KORVANE_MENU_LOG="$(win_path "$menu_log")"
    return 0
}

new_computer() {
    local name="$1"
    [ -n "$current" ] && c_viewer[$current]="$viewer"
    x_session_start 1280x800
    c_display[$name]="$DISPLAY"
    mkdir -p "$work/$name/config" "$work/$name/data" "$work/$name/runtime"
    chmod 700 "$work/$name/runtime"
    nas_mount "$name"
    computers+=("$name")
    if [ "${2:-}" = windows ]; then
        ln -sfn "$nas_share" "$WINEPREFIX/dosdevices/n:"
        c_share[$name]='N:\'
        c_target[$name]=wine
        c_program[$name]="$windows_program"
        return
    fi
    c_share[$name]="$nas_share"
    c_target[$name]=x11
    # The viewer under the computer's own name (unshare and sh exec it: its process is the one
    # started).
    printf '#!/bin/sh\nexec unshare --uts sh -c '\''hostname "$0" && exec "$@"'\'' %s %s "$@"\n' \
        "$name" "$linux_program" >"$work/$name/korvane"
    chmod +x "$work/$name/korvane"
    c_program[$name]="$work/$name/korvane"
}

start() {
    computer "$1"
    shift
    local log="$work/$current/shown.log"
    [ "$e2e_target" = wine ] && log="$(win_path "$log")"
    start_viewer "$share" KORVANE_AUTOSAVE_MS=300 KORVANE_SHOWN_LOG="$log" "$@"
}

at_once() {
    local pids=() name
    for name in "${computers[@]}"; do
        (computer "$name"; eval "$1") &
        pids+=($!)
    done
    wait "${pids[@]}"
}

# made: every picture a viewer marked shown, by any computer, once each (as the list names it).
made() { marks_in "$work"/*/shown.log; }
# marks_in LOG...: the pictures the viewers told, once each ('/' between folders, whichever system).
marks_in() { cat "$@" 2>/dev/null | tr '\\' / | tr -d '\r' | sort -u; }
# on_disk: the pictures marked shown on the server's disk, as a start reads them (the list and a
# save waiting beside it).
on_disk() {
    local file
    for file in "$pics/_random.dat" "$pics/_random.dat.pending"; do
        [ -e "$file" ] && "$list" dump "$file"
    done | awk '$2 == 1 { sub(/^[^ ]+ [^ ]+ [^ ]+ /, ""); print }' | unescape | sort -u
}
# unescape: the names of a dump as they are (it escapes what is not printable ASCII as %XX).
unescape() { python3 -c 'import sys, urllib.parse
for line in sys.stdin: print(urllib.parse.unquote(line.rstrip("\n")))'; }
# all_saved: every mark made is on the server's disk.
all_saved() { [ -z "$(comm -23 <(made) <(on_disk))" ]; }
has_entries() { [ "$(entry_count "$pics")" -eq "$1" ]; }

expect_kept() {
    "$list" check "$pics" >/dev/null || fail "$1: the list is not sound: $("$list" check "$pics")"
    local entries doubled lost left
    entries="$(entry_count "$pics")"
    doubled="$("$list" dump "$pics" | sed '$d' | cut -d' ' -f4- | sort | uniq -d | wc -l)"
    lost="$(comm -23 <(made) <(on_disk) | wc -l)"
    echo "$1: $(($(made | wc -l) - lost)) of $(made | wc -l) marks made kept; $entries entries"
    [ "$entries" -eq "$picture_count" ] && [ "$doubled" -eq 0 ] ||
        fail "$1: $entries entries for $picture_count pictures, $doubled doubled"
    if [ "$lost" -gt 0 ]; then
        local name
        for name in "${computers[@]}"; do
            echo "  $name lost $(comm -23 <(marks_in "$work/$name/shown.log") <(on_disk) | wc -l)" \
                "of its $(marks_in "$work/$name/shown.log" | wc -l) marks"
        done
        # (what each marked, and the list, kept for a look)
        "$list" dump "$pics" >"$out/kept-dump.txt" 2>&1 || true
        for name in "${computers[@]}"; do cp "$work/$name/shown.log" "$out/$name.shown.log"; done
        fail "$1: $lost marks lost: $(comm -23 <(made) <(on_disk) | head -n 5 | tr '\n' ' ')"
    fi
    left="$(ls -A "$pics" | grep '^_random\.dat.' || true)"
    if [ "${2:-}" = waiting ] && [ "$left" = _random.dat.pending ]; then
        "$list" check "$pics/_random.dat.pending" >/dev/null || fail "$1: the pending save is not sound"
        left=""
    fi
    [ -z "$left" ] || fail "$1: left in the folder: $(ls -l --time-style=full-iso "$pics" |
        grep ' _random\.dat\.' | tr -s ' ' | cut -d' ' -f1,5- | tr '\n' ';')"
}
