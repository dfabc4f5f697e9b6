#!/bin/bash
# Runs a Windows program of the MSVC-ABI build under wine, with a prefix of the build's own, in
# the private mount namespace of tests/wine/isolate.sh, whose /dev has no serial node. CTest
# runs every such program through it (the toolchain's emulator). Exits 77, as isolate.sh
# does, when no namespace can be made (not root): CTest then says skipped, not passed.
#
# usage: wine.sh PREFIX PROGRAM [ARG...]
#        wine.sh PREFIX --new     makes the prefix afresh (the tests' fixture)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$1
shift
# mscoree and mshtml off: no installer dialogs for Mono or Gecko.
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
# The wine64 package alone installs the loader and server without their commands on PATH.
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

if [[ ${1:-} == --new ]]; then
    rm -rf "$prefix"
    # The prefix is complete, its registry saved, once the server that made it has gone.
    exec "$here/../wine/isolate.sh" sh -c '"$1" wineboot -i && "$2" -w' wine.sh "$wine" "$wineserver" </dev/null
fi
exec "$here/../wine/isolate.sh" "$wine" "$@"
