#!/usr/bin/env bash
# The Windows installer under Wine, as a user meets it: a silent install, the Start-menu entry and
# Explorer's "Open with Korvane" on folders and drives in place, the installed program started on a
# folder by that verb's own command line, a silent uninstall, and nothing of it left (the program's
# own files in the temporary folder included).
#   windows_package_e2e.sh SETUP_EXE SCREEN_PROBE OUT_DIR
# WINEPREFIX names a prefix made beforehand, with its server running.
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
source "$here/wine_session.sh"
setup="$1"
e2e_begin "$setup" "" "$2" "$3"
users="$WINEPREFIX/drive_c/users"
verb='HKCU\Software\Classes\Directory\shell\Korvane'
drive_verb='HKCU\Software\Classes\Drive\shell\Korvane'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'

reg_has() { wine_run reg query "$1" >/dev/null 2>&1; }
# reg_value KEY [NAME]: a string value of KEY (its default value without NAME); false while there is
# none.
reg_value() {
    local out
    if [ $# -gt 1 ]; then
        out="$(wine_run reg query "$1" /v "$2" 2>/dev/null)" || return 1
    else
        out="$(wine_run reg query "$1" /ve 2>/dev/null)" || return 1
    fi
    out="$(tr -d '\r' <<<"$out" | sed -n 's/.*REG_SZ *//p')"
    [ -n "$out" ] && printf '%s\n' "$out"
}
installed_exe() { find "$users" -path '*/AppData/Local/Programs/Korvane/korvane.exe' 2>/dev/null | head -1; }
start_entry() { find "$users" -name Korvane.lnk 2>/dev/null | head -1; }

x_session_start 1280x800
wine_session_start
wine_run "$setup" /S
# The installer's last write, seen before anything is judged: the launcher may return while a
# 32-bit installer still runs, and the wine server answers the registry from its own queue.
wait_for 30 reg_value "$uninstall_key" UninstallString >/dev/null ||
    fail "the install did not finish (no UninstallString in 30 s)"
exe="$(installed_exe)"
[ -n "$exe" ] || fail "the silent install put no korvane.exe in the user's programs folder"
folder="$(dirname "$exe")"
for f in korvane-list.exe README.txt uninstall.exe; do
    [ -f "$folder/$f" ] || fail "the install left out $f"
done
[ -n "$(start_entry)" ] || fail "the install made no Start-menu entry"
reg_has "$verb\\command" || fail "the install added no \"Open with Korvane\" on folders"
[ "$(reg_value "$drive_verb\\command")" = "$(reg_value "$verb\\command")" ] ||
    fail "the install added no \"Open with Korvane\" on drives (a memory card opened as E:\\)"
reg_has "$uninstall_key" || fail "the install is not in the list of installed programs"
echo "installed: $folder, Start menu $(basename "$(start_entry)"), the folder verb and the uninstall entry"

# The verb's command as Explorer runs it for a folder ("%1" is the folder).
wait_for 10 reg_value "$verb\\command" >/dev/null || fail "the folder verb has no command"
command="$(reg_value "$verb\\command")"
echo "folder verb: $command"
photos="$work/photos with space"
mkdir -p "$photos"
for i in 1 2 3; do "$probe" --photo "$photos/p$i.jpg" 800x600 "$i"; done
folder_arg="$(printf 'Z:%s' "${photos//\//\\}")"
exe_win="$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$command")"
wine_run "$exe_win" "$folder_arg" &
viewer=$!
for _ in $(seq 300); do [ -n "$(viewer_window)" ] && break; sleep 0.1; done
[ -n "$(viewer_window)" ] || fail "the installed program opened no window"
sleep 2
"$probe" --shot "$out/win-installed.png" >/dev/null
xdotool key Escape
expect_closed "Escape"
[ -f "$photos/_random.dat" ] || fail "the installed program wrote no list file in the folder"
echo "the installed program ran on \"$folder_arg\" (win-installed.png) and kept its list there"
# What it leaves in the user's temporary folder, for the uninstall to take away.
left_in_temp() { find "$users" -path '*/Temp/*' \( -name korvane.lock -o -name KorvaneGraph.dll \) 2>/dev/null; }
[ "$(left_in_temp | wc -l)" -eq 2 ] || fail "the program left not the lock and the library in the temporary folder: $(left_in_temp)"

# An upgrade while the viewer runs: the installer waits for it to end, then replaces the program;
# one that cannot (the viewer stays) fails with exit status 2 and leaves the program as it was.
changed() { stat -c %z "$exe"; }
start_installed() {
    wine_run "$exe_win" "$folder_arg" &
    viewer=$!
    for _ in $(seq 300); do [ -n "$(viewer_window)" ] && break; sleep 0.1; done
    [ -n "$(viewer_window)" ] || fail "the installed program opened no window"
    sleep 1
}
start_installed
before="$(changed)"
status=0
timeout 120 "$wine_program" "$setup" /S || status=$?
[ "$status" -eq 2 ] || fail "a silent upgrade while the viewer ran ended with status $status, not 2"
[ "$(changed)" = "$before" ] || fail "the failed upgrade changed the program"
xdotool key Escape
expect_closed "Escape after the refused upgrade"
start_installed
(timeout 120 "$wine_program" "$setup" /S; echo "$?" >"$work/upgrade-status") &
upgrade=$!
sleep 3
xdotool key Escape
expect_closed "Escape while an upgrade waits"
wait "$upgrade"
[ "$(cat "$work/upgrade-status")" = 0 ] ||
    fail "the upgrade that waited for the viewer ended with status $(cat "$work/upgrade-status")"
[ "$(changed)" != "$before" ] || fail "the upgrade that waited for the viewer left the old program"
echo "an upgrade while the viewer ran: refused with status 2 while it stayed; made once it ended"

# The uninstaller copies itself away and removes the folder from there: wait for it.
wine_run "$(printf 'C:%s' "${folder#"$WINEPREFIX/drive_c"}" | tr / '\\')\\uninstall.exe" /S
for _ in $(seq 100); do [ -d "$folder" ] || break; sleep 0.2; done
[ ! -e "$folder" ] || fail "the uninstall left $(ls "$folder")"
# (It removes the folder before the Start-menu entry and the keys: each is waited for.)
no_start_entry() { [ -z "$(start_entry)" ]; }
key_gone() { ! reg_has "$1"; }
wait_for 20 no_start_entry || fail "the uninstall left the Start-menu entry"
wait_for 20 key_gone "$verb" || fail "the uninstall left the folder verb"
wait_for 20 key_gone "$drive_verb" || fail "the uninstall left the drive verb"
nothing_in_temp() { [ -z "$(left_in_temp)" ]; }
wait_for 20 nothing_in_temp || fail "the uninstall left in the temporary folder: $(left_in_temp)"
wait_for 20 key_gone "$uninstall_key" || fail "the uninstall left its entry in the installed programs"
wait_for 20 key_gone 'HKCU\Software\Korvane' || fail "the uninstall left the program's settings"
echo "uninstalled: nothing left"
