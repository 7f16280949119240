# Sourced by the end-to-end scripts: a private home, X session helpers, and the viewer started and
# ended as a user would. e2e_begin sets $korvane, $list, $probe, $out and $work; $viewer is the
# running viewer. The helpers serve the three desktops the scripts drive: $e2e_target is "x11"
# (Xvfb and openbox), "wayland" (sway_session.sh sets it) or "wine" (wine_session.sh sets it: the
# Windows viewer on the X server).
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
viewer=""
e2e_target=x11

fail() { echo "FAIL: $*"; exit 1; }

e2e_home() {
    mkdir -p "$work/config" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
           XDG_RUNTIME_DIR="$work/runtime"
}

# e2e_begin KORVANE KORVANE_LIST SCREEN_PROBE OUT_DIR: what every script is given, and a private
# home in a fresh folder that goes away at the end.
e2e_begin() {
    # A command that fails outside a check ends the script: it says which.
    trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (status $?)"' ERR
    korvane="$1" list="$2" probe="$3" out="$4"
    work="$(mktemp -d)"
    trap e2e_cleanup EXIT
    e2e_home
    mkdir -p "$out"
    export X_SESSION_LOG="$out/openbox.log"
    # Every viewer started tells its menu here (see menu_key).
    menu_log="$work/menu.log"
    export KORVANE_MENU_LOG="$menu_log"
}

# A folder mounted read-only by a script (a root the list cannot be written to); unmounted at
# the end.
readonly_mount=""

e2e_cleanup() {
    [ -n "$viewer" ] && kill -9 "$viewer" 2>/dev/null || true
    [ -n "$readonly_mount" ] && umount "$readonly_mount" 2>/dev/null || true
    x_session_stop
    rm -rf "$work"
}

# set_setting KEY VALUE: the viewer's stored setting, as the settings menu would store it (on
# Windows, in the registry).
set_setting() {
    if [ "$e2e_target" = wine ]; then
        wine_run reg add 'HKCU\Software\Korvane\Korvane\Cfg' /v "$1" /t REG_SZ /d "$2" /f \
            >/dev/null 2>&1 || fail "the setting $1 could not be stored (reg: status $?)"
        return
    fi
    local file="$XDG_CONFIG_HOME/Korvane/Korvane.conf"
    mkdir -p "$(dirname "$file")"
    [ -f "$file" ] || printf '[Cfg]\n' >"$file"
    sed -i "/^$1=/d" "$file"
    sed -i "/^\[Cfg\]/a $1=$2" "$file"
}

# shown_windows: the viewer's mapped X windows, the largest first, as "ID X Y W H": its window,
# then a menu or a box. (Wine's windows belong to its own processes: found by the class Wine names
# after the program.)
shown_windows() {
    local id ids
    if [ "$e2e_target" = wine ]; then
        ids="$(xdotool search --onlyvisible --classname korvane.exe 2>/dev/null || true)"
    else
        ids="$(xdotool search --onlyvisible --pid "$viewer" 2>/dev/null || true)"
    fi
    for id in $ids; do echo "$id $(box_of "$id")"; done | sort -k5,5nr -k4,4nr
}

# viewer_window: the X window of the running viewer (found by its process, whatever its title).
viewer_window() {
    if [ "$e2e_target" = wine ]; then
        shown_windows | awk 'NR == 1 { print $1 }'
        return
    fi
    # (awk leaves at the first match: wmctrl may be cut off with SIGPIPE, which is no failure)
    wmctrl -lp 2>/dev/null | awk -v pid="$viewer" '$3 == pid { print $1; exit }' || true
}

# box_of WINDOW: "X Y W H" of an X window.
box_of() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# window_box: "X Y W H" of the viewer's window.
window_box() { box_of "$(viewer_window)"; }

# expect_box WHAT SHOT "X Y W H": what is lit on the screen is that box, within two pixels (the
# status line in the corner of the window at X,Y aside).
expect_box() {
    local got
    got="$("$probe" --bbox "$2" $(window_box | cut -d' ' -f1,2) || true)"
    box_near "$got" "$3" || { echo "  $1: lit $got, expected $3"; return 1; }
}

# wait_for SECONDS CMD...: CMD again every 0.1 s until it succeeds, for at most SECONDS; then its
# last answer stands, with what it says.
wait_for() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    "$@"
}

# windows_shown: how many of the viewer's windows are mapped (its window, a menu, a box).
windows_shown() { shown_windows | wc -l; }
menu_open() { [ "$(windows_shown)" -gt 1 ]; }
menu_gone() { [ "$(windows_shown)" -le 1 ]; }

# open_menu: the right button on the viewer, and its menu is up: the viewer tells it (menu_shown).
open_menu() {
    menu_mark
    xdotool mousemove 640 400 click 3
    wait_for 10 menu_shown || fail "the right button opened no menu ($(windows_shown) windows shown)"
}

# The viewer's menu as the viewer itself tells it (KORVANE_MENU_LOG): the items of each menu shown,
# their boxes on the screen, and the item made active. menu_mark before the menu opens: what is
# told from then on counts.
menu_mark() { menu_from=$(($(cat "$menu_log" 2>/dev/null | wc -l) + 1)); }
menu_lines() { tail -n +"${menu_from:-1}" "$menu_log" 2>/dev/null || true; }
menu_shown() { menu_lines | grep -q '^item '; }
menu_active() { menu_lines | sed -n 's/^active //p' | tail -n 1; }
menu_active_is() { [ "$(menu_active)" = "$1" ]; }
menu_told_more() { [ "$(menu_lines | wc -l)" -gt "$1" ]; }
# menu_box TEXT: "X Y W H" of the item TEXT in the menus shown; false when none has it.
menu_box() {
    menu_lines | awk -v want="$1" '$1 == "item" {
        text = $0
        for (i = 1; i <= 6; i++) sub(/^[^ ]+ /, "", text)
        if (text == want) box = $2 " " $3 " " $4 " " $5
    } END { if (box == "") exit 1; print box }'
}

# key NAME: one press and release of a key, as the desktop sends it.
key() {
    if [ "$e2e_target" = wayland ]; then wtype -P "$1" -s 50 -p "$1"; else xdotool key "$1"; fi
}

# menu_key TEXT...: the item TEXT of the open menu chosen by the keys, as a user does: Down until the
# menu says that TEXT is its active item, then Return (through submenus, the texts of the items on
# the way: Right opens each).
menu_key() {
    local told
    while [ $# -gt 0 ]; do
        for _ in $(seq 40); do
            [ "$(menu_active)" = "$1" ] && break
            told="$(menu_lines | wc -l)"
            key Down
            wait_for 2 menu_told_more "$told" >/dev/null || true
        done
        [ "$(menu_active)" = "$1" ] || fail "the menu never made \"$1\" its active item"
        shift
        if [ $# -gt 0 ]; then
            told="$(menu_lines | wc -l)"
            key Right
            wait_for 2 menu_told_more "$told" >/dev/null || true
        else
            key Return
        fi
    done
}

# menu_click TEXT: the item TEXT of the open menu clicked, once the pointer on it has made it the
# active item (X11 and Wine, whose menus know their place on the screen).
menu_click() {
    local box x y w h
    box="$(menu_box "$1")" || fail "the menu shows no item \"$1\""
    read -r x y w h <<<"$box"
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    wait_for 5 menu_active_is "$1" || fail "the pointer on \"$1\" did not make it active"
    xdotool click 1
}

# box_up, box_gone: the end-of-lap box ("Lap reset") is on the screen, or is not.
box_window() { xdotool search --onlyvisible --name '^Lap reset$' 2>/dev/null | head -n 1; }
box_up() {
    if [ "$e2e_target" = wayland ]; then
        grep -q '"name": "Lap reset"' <<<"$(tree)"  # the whole tree read: no SIGPIPE
    else
        [ -n "$(box_window)" ]
    fi
}
box_gone() { ! box_up; }

# in_front: the viewer's window is the active one.
in_front() {
    local win
    win="$(viewer_window)"
    [ -n "$win" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$((win))" ]
}

# start_viewer FOLDER [ENV...]: the program on the folder (under Wine, the Windows program), its
# window mapped and in front.
start_viewer() {
    local folder="$1"
    shift
    if [ "$e2e_target" = wine ]; then
        env "$@" "$wine_program" "$korvane" "$(win_path "$folder")" &
        viewer=$!
        await_window 30
    else
        env "$@" "$korvane" "$folder" &
        viewer=$!
        await_window 10
    fi
    xdotool windowactivate "$(viewer_window)" >/dev/null 2>&1 || true
    sleep "${E2E_SETTLE:-1}"
}

# await_window SECONDS: the window of the viewer just started is mapped within SECONDS; a viewer
# that ends first is told with its exit status.
await_window() {
    for _ in $(seq $(($1 * 10))); do
        [ -n "$(viewer_window)" ] && return 0
        kill -0 "$viewer" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$(viewer_window)" ] && return 0
    if ! kill -0 "$viewer" 2>/dev/null; then
        local status=0
        wait "$viewer" 2>/dev/null || status=$?
        viewer=""
        fail "the viewer ended before it showed a window (status $status)"
    fi
    fail "no Korvane window after $1 s: $(viewer_state)"
}

# viewer_state: what the running viewer is doing, for a failure to say: its state and processor
# time, where each of its threads waits, and the windows the window manager knows.
viewer_state() {
    local task
    ps -o stat=,time= -p "$viewer" 2>/dev/null | tr -s ' \n' ' ' || true
    for task in /proc/"$viewer"/task/*; do
        printf ' [%s %s]' "$(cat "$task/comm" 2>/dev/null)" "$(cat "$task/wchan" 2>/dev/null)"
    done
    printf '; windows: %s' "$(wmctrl -lp 2>/dev/null | awk '{ print $3 ":" $NF }' | tr '\n' ' ')"
    printf '; %s' "$(x_session_health)"
}

# expect_gone FAILURE [SECONDS]: the program ended within SECONDS (10), else FAILURE, whatever its
# status (left in $ended_status): for an end the system forces.
expect_gone() {
    for _ in $(seq $((${2:-10} * 5))); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$viewer" 2>/dev/null; then fail "$1"; fi
    ended_status=0
    wait "$viewer" 2>/dev/null || ended_status=$?
    viewer=""
}

# expect_ended FAILURE [SECONDS]: as expect_gone, and the program ended by its own hand: a crash (a
# signal's status, 129 and up, a core file's 139 among them) fails whatever came before it.
expect_ended() {
    expect_gone "$@"
    [ "$ended_status" -le 128 ] || fail "the viewer crashed (status $ended_status): ${1#* did not }"
}

# expect_closed WHAT: the program ended, cleanly.
expect_closed() {
    expect_ended "$1 did not close the viewer"
    [ "$ended_status" -eq 0 ] || fail "the viewer ended with an error after $1"
}

# expect_status STATUS WHAT [SECONDS]: the program ended within SECONDS (10) with that exit status.
expect_status() {
    expect_ended "$2 did not end the viewer" "${3:-10}"
    [ "$ended_status" -eq "$1" ] ||
        fail "the viewer ended with status $ended_status after $2, not $1"
}

# close_viewer: Escape, and the program ends cleanly.
close_viewer() {
    xdotool key Escape
    expect_closed "Escape"
}

# busy_server SECONDS: keeps the X server busy with screen grabs, as a screen recorder would.
busy_server() {
    (while :; do import -window root "$work/busy.png" 2>/dev/null || true; done) &
    local grabber=$!
    sleep "$1"
    kill "$grabber" 2>/dev/null || true
    wait "$grabber" 2>/dev/null || true
}

# hold_key KEY SECONDS: one press, held while the server is busy, one release.
hold_key() {
    xdotool keydown "$1"
    busy_server "$2"
    xdotool keyup "$1"
    sleep 1
}

# expect_fitted WHAT SHOT PW PH: a PW x PH picture fills the viewer's window as fitted, where the
# window is now (the window manager may still be placing it: wait_for asks again).
expect_fitted() { expect_box "$1" "$2" "$(fitted "$3" "$4" $(window_box))"; }

# fitted PW PH X Y W H: the box a PW x PH picture must fill when fitted into, and centred in, the
# client area at X,Y of W x H (reduced by the width ratio when that fits, else by the height's).
fitted() {
    awk -v pw="$1" -v ph="$2" -v x="$3" -v y="$4" -v w="$5" -v h="$6" 'BEGIN {
        fw = pw; fh = ph
        if (pw > w || ph > h) {
            r = pw / w
            if (int(ph / r + 0.5) > h) r = ph / h
            fw = int(pw / r + 0.5); fh = int(ph / r + 0.5)
        }
        printf "%d %d %d %d\n", x + int((w - fw) / 2), y + int((h - fh) / 2), fw, fh
    }'
}

# box_near "X Y W H" "X Y W H": the two boxes agree within two pixels.
box_near() {
    awk -v got="$1" -v want="$2" 'BEGIN {
        split(got, g, " "); split(want, w, " ")
        for (i = 1; i <= 4; i++) if (g[i] == "" || g[i] - w[i] > 2 || w[i] - g[i] > 2) exit 1
    }'
}

# rmse A B: the root-mean-square difference of two pictures of one size (0 to 1).
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed "s/.*(\(.*\))/\1/"; }

# device_sharp WHAT SHOT PICTURE X Y: PICTURE is on the screenshot at X,Y one of its pixels to one
# of the screen's, not fitted to logical pixels and scaled up: it differs from the picture by less
# than a quarter of what the picture at half resolution does. The top 100 rows (the status line
# over the picture) are left out.
device_sharp() {
    local w h device half
    read -r w h <<<"$(identify -format '%w %h' "$3")"
    convert "$2" -crop "${w}x$((h - 100))+$4+$(($5 + 100))" +repage "$work/shown.png"
    convert "$3" -crop "${w}x$((h - 100))+0+100" +repage "$work/below.png"
    convert "$work/below.png" -resize 50% -scale 200% "$work/half.png"
    device="$(rmse "$work/shown.png" "$work/below.png")"
    half="$(rmse "$work/half.png" "$work/below.png")"
    echo "$1: difference to the picture at device size $device, at half resolution $half"
    awk -v d="$device" -v h="$half" 'BEGIN { exit !(d * 4 < h) }' ||
        fail "$1: the picture is not sharper than at half resolution"
}

# wait_idle: until the viewer has used no processor time for a moment (a slow picture is done);
# false when it is still busy after 30 s.
wait_idle() {
    local last="" now
    for _ in $(seq 100); do
        now="$(awk '{ print $14 + $15 }' "/proc/$viewer/stat" 2>/dev/null || echo gone)"
        [ "$now" = "$last" ] && return 0
        last="$now"
        sleep 0.3
    done
    return 1
}

# further_mapped: which of the further formats' and colour management's libraries the viewer has
# mapped, one a line (its own further library and the system's behind it, Qt's plug-ins of those
# formats); nothing until a picture needs them.
further_mapped() {
    grep -oE 'KorvaneFormats|lib(heif|de265|avif|dav1d|aom|jxl|hwy|webp|lcms2|tiff|qtiff|qwebp)[^/ ]*\.so' \
        "/proc/$viewer/maps" 2>/dev/null | sed 's/\.so$//' | sort -u || true
}

# press N: N other pictures (Space), a moment apart.
press() {
    for _ in $(seq "$1"); do key space; sleep 0.3; done
}

# shown FOLDER: the number of entries marked shown in FOLDER's list file; shown_is FOLDER N: N.
shown() { "$list" dump "$1" | awk '$2 == 1' | wc -l; }
shown_is() { [ "$(shown "$1")" -eq "$2" ]; }
# entry_count LIST: the number of entries in a list file that is sound (nothing for one that is not).
entry_count() { "$list" check "$1" | sed -n 's/^ok: \([0-9]*\) entries.*/\1/p'; }

# pictures FOLDER N [PREFIX]: N photos of 320 x 200, each of its own colour, in FOLDER.
pictures() {
    mkdir -p "$1"
    for i in $(seq "$2"); do "$probe" --photo "$1/${3:-p}$i.jpg" 320x200 "$i"; done
}

# shot PATH: a screenshot of the whole screen (all of sway's outputs) into PATH (a name alone: in
# $out, with .png); its path is printed.
shot_path() { case "$1" in */*) echo "$1" ;; *) echo "$out/$1.png" ;; esac; }
shot() {
    local path
    path="$(shot_path "$1")"
    if [ "$e2e_target" = wayland ]; then grim "$path"; else "$probe" --shot "$path" >/dev/null; fi
    echo "$path"
}
# same A B: two screenshots of one picture (within the noise of a repaint); differs A B: of other
# pictures (more than a status line's difference).
same() { awk -v d="$(rmse "$1" "$2")" 'BEGIN { exit !(d < 0.02) }'; }
differs() { awk -v d="$(rmse "$1" "$2")" 'BEGIN { exit !(d > 0.05) }'; }
# shot_changed WHERE FROM (WHERE as for shot): a screenshot once the screen shows another picture than the shot FROM and
# has settled on it (two shots in a row alike); its path is printed. False after 10 s.
shot_changed() {
    local now prev=""
    for _ in $(seq 40); do
        now="$(shot "$1")"
        if differs "$2" "$now"; then
            [ -n "$prev" ] && same "$prev" "$now" && { echo "$now"; return 0; }
            prev="$(shot_path "$1")"
            prev="${prev%.png}-settling.png"
            cp "$now" "$prev"
        fi
        sleep 0.25
    done
    return 1
}
# shot_like WHERE REF: a screenshot once the screen shows the picture of the shot REF again.
shot_like() {
    for _ in $(seq 40); do
        same "$2" "$(shot "$1")" && return 0
        sleep 0.25
    done
    return 1
}
# settled_shot WHERE: a screenshot once two in a row are the same to the pixel; its path is printed.
settled_shot() {
    local prev now
    prev="$(shot_path "$1")"
    prev="${prev%.png}-settling.png"
    cp "$(shot "$1")" "$prev"
    for _ in $(seq 40); do
        sleep 0.25
        now="$(shot "$1")"
        [ "$(rmse "$prev" "$now")" = 0 ] && { echo "$now"; return 0; }
        cp "$now" "$prev"
    done
    return 1
}
