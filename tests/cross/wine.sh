# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Sourced by the scripts that run the Windows programs under wine: the wine
# of Debian's wine64, quiet, without the Mono and Gecko installers, in a
# prefix of the build's own (made on first use), and stop_wine to end its
# server when the script ends.
#   use_wine_prefix WINDOWS_BUILD
wine=/usr/lib/wine/wine64

use_wine_prefix() {
    export WINEPREFIX=${WINEPREFIX:-$1/wine-prefix}
    export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    [ -d "$WINEPREFIX" ] || "$wine" wineboot --init >/dev/null 2>&1
}

stop_wine() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}
