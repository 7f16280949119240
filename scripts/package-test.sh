#!/usr/bin/env bash
# The Debian package as a user gets it: built, its metainfo and manual pages validated, installed
# with apt-get, the installed viewer started under Xvfb and korvane-list run on a folder, then
# removed again. Needs root (or sudo): it installs into the system.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup.sh"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
deb="$("$root/scripts/package.sh" | tail -n 1)"
echo "package: $deb"
dpkg-deb -f "$deb" Depends

work="$(mktemp -d)"
cleanup() {
    "${sudo[@]}" apt-get remove -y -qq korvane >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
cp "$deb" "$work/"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$work/$(basename "$deb")" >/dev/null

appstreamcli validate --no-net /usr/share/metainfo/io.github.korvane.Korvane.metainfo.xml
for page in korvane korvane-list; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "FAIL: $page.1: $warnings"; exit 1; }
done
echo "manual pages: no warnings"

korvane-list --version
korvane="/usr/bin/korvane" probe="$KORVANE_BUILD/tests/screen_probe"
source "$root/tests/e2e/e2e_lib.sh"
trap 'e2e_cleanup; cleanup' EXIT
e2e_home
mkdir -p "$work/pics"
"$probe" --make "$work/pics"
x_session_start 1280x800
start_viewer "$work/pics"
"$probe" --check "$work/installed.png" || fail "the installed viewer drew no picture"
close_viewer
korvane-list check "$work/pics" | grep -q '^ok: 3 entries' || fail "korvane-list check"
x_session_stop

# In a Wayland session, started as the desktop would (no QT_QPA_PLATFORM, an X display at hand
# through XWayland), the installed viewer is a Wayland client.
source "$root/tests/e2e/sway_session.sh"
trap 'sway_stop; e2e_cleanup; cleanup' EXIT
sway_user
sway_start
xwayland_env
env -u QT_QPA_PLATFORM DISPLAY="$x_display" "$korvane" "$work/pics" &
viewer=$!
native() { [ "$(viewer_shell)" = xdg_shell ]; }
wait_for 10 native || fail "the installed viewer is not a Wayland client in a Wayland session"
keys -P Escape -s 50 -p Escape
expect_closed "Escape on Wayland"
sway_stop
echo "installed package: viewer (X11 and Wayland) and korvane-list work"
