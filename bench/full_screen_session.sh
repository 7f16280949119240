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

# The viewers the key benchmarks compare, each full screen on a folder: korvane, feh -F, nsxiv -f
# when installed, and an older korvane build when BASELINE_KORVANE names one.
# viewer_command VIEWER FOLDER sets cmd to the command that starts VIEWER on FOLDER ($build/korvane
# for korvane).
viewers=(korvane feh)
command -v nsxiv >/dev/null && viewers+=(nsxiv)
[ -n "${BASELINE_KORVANE:-}" ] && viewers+=(baseline)
viewer_command() {
    case "$1" in
        korvane) cmd=("$build/korvane" "$2") ;;
        baseline) cmd=("$BASELINE_KORVANE" "$2") ;;
        feh) cmd=(/usr/bin/feh -F -z "$2") ;;
        nsxiv) cmd=(nsxiv -f "$2"/*) ;;
    esac
}
