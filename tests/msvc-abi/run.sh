#!/bin/bash
# The MSVC-ABI stage: the DLL that MSVC hosts load, built for the MSVC ABI on this machine with
# clang-cl, the MSVC STL and lld-link (the msvc-abi preset, warnings as errors), and run under
# wine: the unit tests over the fake platform, the host program's tests, the wine suite with
# this build's hosts and qev-uart, and the export table read with llvm-readobj
# (tests/msvc/check_exports.cmake, as the Windows workflow reads dumpbin's). Then the debug
# configuration (/MDd), compiled only.
#
# The environment lives outside the project, in ../shared/msvc-abi beside the source tree;
# where it is missing the stage says it cannot run, and exits 0 without claiming a pass.
# Needs root for the private mount namespace of every wine run (else CTest skips those tests
# and says so). No network, no stdin.
#
# usage: tests/msvc-abi/run.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root" || exit 1
if [[ ! -e $root/../shared/msvc-abi/setup.sh ]]; then
    echo "CANNOT RUN  the MSVC-ABI stage: its environment, ../shared/msvc-abi beside the source tree, is missing;" \
         "nothing was built or tested for the MSVC ABI"
    exit 0
fi

failed=0
step() {  # step NAME COMMAND...
    local name=$1
    shift
    if "$@" </dev/null; then
        echo "PASS  $name"
    else
        echo "FAIL  $name"
        failed=1
        return 1
    fi
}
step "configure (msvc-abi)" cmake --preset msvc-abi -DQEV_WARNINGS_AS_ERRORS=ON &&
    step "build (msvc-abi)" cmake --build --preset msvc-abi -j "$(nproc)" &&
    step "tests under wine and the export table (ctest --preset msvc-abi)" ctest --preset msvc-abi
step "configure (msvc-abi-debug)" cmake --preset msvc-abi-debug -DQEV_WARNINGS_AS_ERRORS=ON &&
    step "compile in debug, /MDd (msvc-abi-debug)" cmake --build --preset msvc-abi-debug -j "$(nproc)"
if (( failed )); then
    echo "the MSVC-ABI stage FAILED"
    exit 1
fi
echo "the MSVC-ABI stage passed"
