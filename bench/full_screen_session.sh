# Sourced by the benchmarks that time viewers on screen: a fresh work folder ($work) that goes away
# at the end, the X session helpers, and korvane's runtime and settings folders in it, with the
# setting that makes korvane start full screen as feh -F does.
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x_session.sh"
full_screen_cleanup() {
    x_session_stop
    rm -rf "$work"
}
trap full_screen_cleanup EXIT
mkdir -p "$work/runtime" "$work/config/Korvane"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
printf '[Cfg]\nFullScreen=True\n' >"$work/config/Korvane/Korvane.conf"
