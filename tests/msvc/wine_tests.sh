#!/bin/bash
# Runs the unit tests over the fake platform and the host program's tests, as the guard's
# cross build made them for Windows, under wine with a prefix of their own. Run it through
# tests/wine/isolate.sh only: wine must never see a serial node.
#
# usage: wine_tests.sh BUILD_DIR
set -uo pipefail
build=$1
export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

failed=0
for program in tests/qev_unit_tests.exe tests/host/qev_host_tests.exe tests/host/qev_host_library_lines_tests.exe; do
    if timeout 300 "$wine" "$build/$program" --gtest_brief=1 </dev/null; then
        echo "PASS  $program under wine"
    else
        echo "FAIL  $program under wine"
        failed=1
    fi
done
"$wineserver" -k 2>/dev/null
exit $failed
