# Sourced by the Windows end-to-end scripts, after e2e_lib.sh: Wine on the test's X server.
#   wine_session_start   once the X session is up: a wine server of its own for the prefix
#                        WINEPREFIX names (made beforehand), ended with the script
#   wine_run PROGRAM ARG...
#   win_path PATH        the Windows name of a Linux path (Wine's drive Z: is /)
# Wine's desktop process belongs to the server and draws on the display it first met: a server
# that started without one (the prefix's making) shows no window, so the server starts anew here.
e2e_target=wine  # the helpers of e2e_lib.sh drive the Windows viewer
wine_program="$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh"
wine_run() { "$wine_program" "$@"; }
# (a name that is a Windows name already, on a drive of its own, stays as it is)
win_path() {
    case "$1" in
        [A-Za-z]:\\*) printf '%s' "$1" ;;
        *) printf 'Z:%s' "${1//\//\\}" ;;
    esac
}

wine_server() {
    local server=/usr/lib/wine/wineserver64
    command -v wineserver >/dev/null 2>&1 && server=wineserver
    "$server" "$@"
}

wine_session_start() {
    export WINEPREFIX="${WINEPREFIX:?the Wine prefix to run in}" WINEDEBUG=-all
    wine_server -k 2>/dev/null || true
    wine_server -w
    wine_server -p  # one server for the whole script (it would end a few seconds after a program)
    # The viewer tells its menu in a file it names the Windows way.
    export KORVANE_MENU_LOG="$(win_path "$menu_log")"
    # (ended before the X server: e2e_cleanup runs x_session_stop)
    trap 'wine_server -k 2>/dev/null || true; e2e_cleanup' EXIT
}
