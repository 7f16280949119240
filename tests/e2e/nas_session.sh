# Sourced: a NAS of the test's own. A Samba server in a network namespace of its own (its loopback
# is nobody else's: the standard port is free), reached through a link of the test's own that can
# be made slow (slow_link.py: the kernel here may have no netem), and SMB clients that are separate
# computers to it: each an smbnetfs FUSE mount with its own configuration and its own connection.
#   nas_start FOLDER          serves FOLDER as the share "pics"
#   nas_mount NAME            mounts the share for the computer NAME; $nas_share is the share's
#                             folder there
#   nas_server_stop           ends the server (as a NAS that goes away does); nas_server_start
#                             starts it again
#   nas_delay MS              adds MS to each packet's way, each direction (0: none)
#   nas_stop                  ends it all (also registered for the script's exit)
# Needs root (a namespace, FUSE mounts without fusermount): nas_usable says whether it can run.
nas_dir=""
nas_net=""
nas_smbd=""
nas_link=""
nas_mounts=()
nas_server_port=1445  # the clients know only the standard port, 445: the link's

nas_usable() {
    [ "$(id -u)" -eq 0 ] && [ -e /dev/fuse ] && command -v smbd >/dev/null &&
        command -v smbnetfs >/dev/null && command -v nsenter >/dev/null
}

# nas_in COMMAND...: COMMAND in the NAS's network (only the network: mounts made there are seen
# by everybody).
nas_in() { nsenter --net="/run/netns/$nas_net" "$@"; }

nas_start() {
    nas_dir="$(mktemp -d)"
    nas_net="korvane-nas-$$"
    ip netns add "$nas_net"
    ip -n "$nas_net" link set lo up
    mkdir -p "$nas_dir"/{private,lock,state,cache,ncalrpc}
    cat >"$nas_dir/smb.conf" <<EOF
[global]
  server role = standalone server
  smb ports = $nas_server_port
  interfaces = lo
  bind interfaces only = yes
  private dir = $nas_dir/private
  lock directory = $nas_dir/lock
  state directory = $nas_dir/state
  cache directory = $nas_dir/cache
  pid directory = $nas_dir
  ncalrpc dir = $nas_dir/ncalrpc
  log file = $nas_dir/log.%m
  load printers = no
  disable spoolss = yes
  map to guest = Bad User
  guest account = $(id -un)
[pics]
  path = $1
  read only = no
  guest ok = yes
  force user = $(id -un)
EOF
    nas_server_start
    echo 0 >"$nas_dir/delay"
    nsenter --net="/run/netns/$nas_net" python3 "$(dirname "${BASH_SOURCE[0]}")/slow_link.py" 445 \
        "$nas_server_port" "$nas_dir/delay" >>"$nas_dir/link.out" 2>&1 &
    nas_link=$!
    nas_await_port 445 || { echo "FAIL: the link to the Samba server did not start"; exit 1; }
}

# nas_await_port PORT: something listens on PORT in the NAS's network within 10 s.
nas_await_port() {
    for _ in $(seq 100); do
        nas_in bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

nas_server_start() {
    # (nsenter itself, not a function's subshell: nsenter runs the program in its own process)
    nsenter --net="/run/netns/$nas_net" smbd --foreground --no-process-group \
        -s "$nas_dir/smb.conf" >>"$nas_dir/smbd.out" 2>&1 &
    nas_smbd=$!
    nas_await_port "$nas_server_port" && return 0
    echo "FAIL: the Samba server did not start: $(tail -n 5 "$nas_dir/smbd.out")"
    exit 1
}

nas_server_stop() {
    [ -n "$nas_smbd" ] || return 0
    # Its children serve the connections: all of them go, as with a NAS that is switched off.
    pkill -KILL -P "$nas_smbd" 2>/dev/null || true
    kill -KILL "$nas_smbd" 2>/dev/null || true
    wait "$nas_smbd" 2>/dev/null || true
    nas_smbd=""
}

nas_mount() {
    local home="$nas_dir/computer-$1"
    mkdir -p "$home/.smb" "$home/mnt"
    printf '[global]\n  client min protocol = SMB2\n' >"$home/.smb/smb.conf"
    printf 'smb_query_browsers "false"\nauth "guest" ""\nhost 127.0.0.1 visible=true\n' \
        >"$home/.smb/smbnetfs.conf"
    chmod 600 "$home/.smb/smbnetfs.conf"
    HOME="$home" nas_in smbnetfs "$home/mnt" -o config="$home/.smb/smbnetfs.conf" \
        >>"$nas_dir/smbnetfs.out" 2>&1
    nas_mounts+=("$home/mnt")
    for _ in $(seq 100); do
        [ -d "$home/mnt/127.0.0.1/pics" ] && ls "$home/mnt/127.0.0.1/pics" >/dev/null 2>&1 && break
        sleep 0.1
    done
    ls "$home/mnt/127.0.0.1/pics" >/dev/null || { echo "FAIL: the share is not mounted for $1"; exit 1; }
    nas_share="$home/mnt/127.0.0.1/pics"
}

nas_delay() {
    echo "$1" >"$nas_dir/delay"
    sleep 0.2  # (the link looks ten times a second)
}

nas_stop() {
    local m
    for m in "${nas_mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
    nas_mounts=()
    pkill -f "smbnetfs $nas_dir/" 2>/dev/null || true
    nas_server_stop
    [ -n "$nas_link" ] && kill "$nas_link" 2>/dev/null || true
    nas_link=""
    [ -n "$nas_net" ] && ip netns del "$nas_net" 2>/dev/null || true
    [ -n "$nas_dir" ] && rm -rf "$nas_dir"
    nas_net="" nas_dir=""
}
