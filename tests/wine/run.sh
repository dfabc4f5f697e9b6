#!/bin/bash
# The Windows DLL's suite: cross-builds the mingw preset with warnings as errors, checks the
# DLL's export table, then runs the wine suite in a private mount namespace without serial
# nodes (isolate.sh). The namespace needs root; without it the wine cases are skipped.
# Needs cmake, mingw-w64, wine64, python3 and script; no network, no stdin.
# Exits non-zero on any failure; the last line reads "N passed, N failed, N skipped".
#
# usage: tests/wine/run.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/mingw
passed=0 failed=0 skipped=0

finish() {
    echo "$passed passed, $failed failed, $skipped skipped"
    (( failed == 0 ))
    exit
}

cd "$root" || exit 1
if ! cmake --preset mingw -DQEV_WARNINGS_AS_ERRORS=ON </dev/null ||
   ! cmake --build --preset mingw -j "$(nproc)" </dev/null; then
    echo "FAIL  the mingw cross build"
    failed=1
    finish
fi

# The export table (CTest in the cross build runs on this machine).
ctest_log=$(ctest --preset mingw </dev/null 2>&1)
echo "$ctest_log"
if [[ $ctest_log =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$(( failed + BASH_REMATCH[1] ))
    passed=$(( passed + BASH_REMATCH[2] - BASH_REMATCH[1] ))
else
    echo "FAIL  the export table test did not run"
    failed=$(( failed + 1 ))
fi

cases=$(python3 "$here/suite.py" --list | wc -l)
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP  the wine suite: its private mount namespace needs root"
    skipped=$(( skipped + cases ))
    finish
fi

counts=$build/wine-counts
rm -f "$counts"
"$here/isolate.sh" python3 "$here/suite.py" "$build" "$counts" </dev/null
rc=$?
if (( rc == 77 )); then
    echo "SKIP  the wine suite: no private mount namespace could be made"
    skipped=$(( skipped + cases ))
elif [[ -s $counts ]]; then
    read -r suite_passed suite_failed <"$counts"
    passed=$(( passed + suite_passed ))
    failed=$(( failed + suite_failed ))
    (( rc != 0 && suite_failed == 0 )) && failed=$(( failed + 1 ))
else
    echo "FAIL  the wine suite did not run (exit code $rc)"
    failed=$(( failed + 1 ))
fi
finish
