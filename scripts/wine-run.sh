#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the prefix WINEPREFIX names (scripts/test-windows.sh
# sets it; the default is one of the user's own).
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$HOME/.local/share/korvane-wine}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine reads the command line's names in the locale's encoding: names outside ASCII need UTF-8.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=wine64
exec "$wine" "$@"
