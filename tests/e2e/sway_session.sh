# Sourced: a headless sway (wlroots, pixman) for the Wayland suite, run as an unprivileged user
# (sway will not run as root); the viewer and the tools reach its sockets by path.
#   sway_start [CONFIG_LINE...]  a 1280 x 800 output; exports WAYLAND_DISPLAY and SWAYSOCK
#   sway_stop                    ends it (also at the script's exit)
#   xwayland_env                 sets $x_display to XWayland's, open to this user
#   pointer_start / point CMD    a virtual pointer on the seat, and its commands (wl_pointer)
# The seat has neither keyboard nor pointer: one wtype holds a keyboard for the whole session (a
# seat without one gets a new keyboard at each wtype run, whose first key is lost in its focus
# event), and a virtual pointer client stands for the mouse.
e2e_target=wayland  # keys from wtype, screenshots from grim (e2e_lib.sh)
seat_user=korvane-e2e
sway_dir=""
keyboard=""
pointer_pid=""

# sway_user: the unprivileged user exists, or the script is skipped.
sway_user() {
    for tool in sway grim wtype swaymsg xhost wl-paste; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
    done
    id "$seat_user" >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -ne 0 ] || ! useradd -M -s /usr/sbin/nologin "$seat_user" 2>/dev/null; then
        echo "SKIP: no unprivileged user to run sway as (needs root to make one)"
        exit 0
    fi
}

sway_stop() {
    [ -n "$pointer_pid" ] && { exec 7>&- 8<&-; kill "$pointer_pid" 2>/dev/null || true; }
    pointer_pid=""
    [ -n "$keyboard" ] && kill "$keyboard" 2>/dev/null || true
    keyboard=""
    pkill -u "$seat_user" -x sway 2>/dev/null || true
    for _ in $(seq 50); do pgrep -u "$seat_user" -x sway >/dev/null || break; sleep 0.1; done
}

sway_start() {
    sway_dir="$(mktemp -d)"
    chown "$seat_user" "$sway_dir"
    chmod 700 "$sway_dir"
    {
        printf 'output HEADLESS-1 resolution 1280x800\ndefault_border none\nxwayland enable\n'
        for line in "$@"; do printf '%s\n' "$line"; done
    } >"$sway_dir/config"
    chmod 644 "$sway_dir/config"
    # (a SWAYSOCK or WAYLAND_DISPLAY of the session before would be taken as this one's own)
    env -u SWAYSOCK -u WAYLAND_DISPLAY -u DISPLAY su -s /bin/sh "$seat_user" -c "cd / && \
        XDG_RUNTIME_DIR='$sway_dir' WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway ${SWAY_DEBUG:-} -c '$sway_dir/config' \
        >'$sway_dir/sway.log' 2>&1 &"
    for _ in $(seq 100); do
        [ -S "$sway_dir/wayland-1" ] && ls "$sway_dir"/sway-ipc.*.sock >/dev/null 2>&1 && break
        sleep 0.1
    done
    ls "$sway_dir"/sway-ipc.*.sock >/dev/null 2>&1 ||
        fail "sway did not start: $(ls "$sway_dir") $(tail -n 5 "$sway_dir/sway.log")"
    export WAYLAND_DISPLAY="$sway_dir/wayland-1"
    SWAYSOCK="$(ls "$sway_dir"/sway-ipc.*.sock | head -n 1)"
    export SWAYSOCK
    wtype -s 3600000 &
    keyboard=$!
}

xwayland_env() {
    # sway makes XWayland's socket at its start and starts the server for the first client.
    local x=""
    for _ in $(seq 50); do
        x="$(find /tmp/.X11-unix -user "$seat_user" -newer "$sway_dir/config" -name 'X*' |
             head -n 1)"
        [ -n "$x" ] && break
        sleep 0.1
    done
    [ -n "$x" ] || fail "sway made no XWayland display"
    x_display=":$(basename "$x" | sed 's/^X//')"
    # XWayland lets in its own user only; the viewer runs as this one.
    su -s /bin/sh "$seat_user" -c "DISPLAY='$x_display' xhost +si:localuser:$(id -un)" \
        >/dev/null || fail "XWayland would not let this user in"
}

# pointer_start WL_POINTER: the virtual pointer, its commands on fd 7, its answers on fd 8.
pointer_start() {
    local fifo_in="$sway_dir/pointer.in" fifo_out="$sway_dir/pointer.out" answer
    mkfifo "$fifo_in" "$fifo_out"
    "$1" 1280 800 <"$fifo_in" >"$fifo_out" &
    pointer_pid=$!
    exec 7>"$fifo_in" 8<"$fifo_out"
    read -r -t 5 answer <&8 && [ "$answer" = ready ] || fail "no virtual pointer on the seat"
}

# point move X Y | point click BUTTON: one pointer command, done when the compositor has it.
point() {
    local answer
    echo "$*" >&7
    read -r -t 5 answer <&8 && [ "$answer" = ok ] || fail "the pointer did not take: $*"
}

tree() { swaymsg -t get_tree 2>/dev/null; }
# The viewer's node in the tree, natively (its app id) or through XWayland (its class).
viewer_node='.. | select(.app_id? == "io.github.korvane.Korvane" or
                        .window_properties?.class? == "Korvane")'
mapped() { tree | jq -e "[$viewer_node] | length > 0" >/dev/null; }
# viewer_shell: "xdg_shell" for a Wayland client, "xwayland" for an X11 one.
viewer_shell() { tree | jq -r "[$viewer_node][0].shell"; }
keys() { wtype "$@"; }
