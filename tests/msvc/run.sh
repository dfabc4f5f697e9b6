#!/bin/bash
# The guard of the MSVC build, which needs a Windows machine (.github/workflows/windows-msvc.yml):
# on this one it makes what the Windows SDK and MSVC's runtime do, and mingw-w64 hides, fail
# the cross build as they would fail cl.
#
# 1. The mingw cross build once more, with the SDK's min and max macros in force after
#    <windows.h> (sdk_include/windows.h) and the C functions MSVC deprecates marked so
#    (crt_deprecations.h), warnings as errors; with it the unit tests over the fake and the
#    host program's tests, which the workflow runs with MSVC, built against Windows' own
#    types (wchar_t, a 32-bit long) and GoogleTest from Debian's sources.
# 2. Those tests under wine, in the private namespace of tests/wine/isolate.sh (as root; else
#    they are skipped, saying so).
# 3. The public header in hosts that have the SDK's macros and no NOMINMAX, with the
#    library's string and with strings of another size (as in MSVC's debug runtime), for
#    Windows and for Linux.
# 4. The export check of the MSVC build on dumpbin listings: the one of a sound DLL passes,
#    and each fault it is there to catch fails it; and on llvm-readobj's listing, which the
#    MSVC-ABI build's check reads (tests/msvc-abi), the same for the faults its reading of
#    that listing could lose.
#
# Needs cmake, mingw-w64, wine64, googletest (the sources) and g++; no network, no stdin.
# Exits non-zero on any failure; the last line reads "N passed, N failed, N skipped".
#
# usage: tests/msvc/run.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/msvc-stand-in
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
passed=0 failed=0 skipped=0
mkdir -p "$build"
log=$build/step.log

# check NAME EXPECTED_RC COMMAND...: EXPECTED_RC is 0 for a step that must pass, 1 for one
# that must fail.
check() {
    local name=$1 expected=$2
    shift 2
    "$@" >"$log" 2>&1 </dev/null
    local rc=$?
    if { (( expected == 0 )) && (( rc == 0 )); } || { (( expected != 0 )) && (( rc != 0 )); }; then
        echo "PASS  $name"
        passed=$(( passed + 1 ))
    else
        echo "FAIL  $name (exit code $rc)"
        tail -n 40 "$log"
        failed=$(( failed + 1 ))
    fi
}

cd "$root" || exit 1

googletest=$build/googletest
cross_build() {
    cmake -S /usr/src/googletest -B "$googletest/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$googletest/prefix" &&
        cmake --build "$googletest/build" && cmake --install "$googletest/build" &&
    # Debug, as the workflow's first configuration; the wine stage builds the Release DLL.
    cmake --preset mingw -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQEV_WARNINGS_AS_ERRORS=ON \
        -DQEV_BUILD_TESTS=ON -DGTest_DIR="$googletest/prefix/lib/cmake/GTest" \
        "-DCMAKE_CXX_FLAGS=-isystem $here/sdk_include -include $here/crt_deprecations.h" &&
        cmake --build "$build"
}
check "the cross build and its tests under the Windows SDK's min/max macros and MSVC's deprecations" 0 cross_build

"$root/tests/wine/isolate.sh" "$here/wine_tests.sh" "$build" >"$log" 2>&1 </dev/null
case $? in
    0) echo "PASS  the unit and host tests, built for Windows, under wine"; passed=$(( passed + 1 )) ;;
    77) echo "SKIP  the tests under wine: no private mount namespace could be made (needs root)"
        skipped=$(( skipped + 1 )) ;;
    *) echo "FAIL  the unit and host tests, built for Windows, under wine"; tail -n 40 "$log"
       failed=$(( failed + 1 )) ;;
esac

mingw=x86_64-w64-mingw32-g++-posix
strict=(-std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I include)
# _GLIBCXX_USE_CXX11_ABI=0 gives libstdc++'s other string, 8 bytes where the library's is 32:
# the stand-in here for MSVC's debug string of 40.
check "a Windows host with the SDK's macros includes the header" 0 \
    "$mingw" "${strict[@]}" -isystem "$here/sdk_include" "$here/header_host.cpp"
check "a Windows host whose strings have another size includes the header" 0 \
    "$mingw" "${strict[@]}" -isystem "$here/sdk_include" -D_GLIBCXX_USE_CXX11_ABI=0 "$here/header_host.cpp"
check "a Linux host whose strings have another size includes the header" 0 \
    g++ "${strict[@]}" -D_GLIBCXX_USE_CXX11_ABI=0 -include QEV_SDK_Uart.h -x c++ /dev/null

# dumpbin listings: the sound one as written, each fault made into it by one edit.
listings=$here/listings
exports_check() {
    cmake -DEXPORTS="$1" -DDEPENDENTS="$2" -P "$here/check_exports.cmake"
}
variants=$build/listings
rm -rf "$variants" && mkdir -p "$variants"
variant() {  # variant FILE SED_SCRIPT: the listing with one edit in it
    local out
    out=$(mktemp "$variants/$(basename "$1" .txt).XXXXXX")
    sed "$2" "$1" >"$out" && echo "$out"
}
check "export check: a sound DLL's listings" 0 \
    exports_check "$listings/exports.txt" "$listings/dependents.txt"
check "export check: a debug DLL's (incremental link, debug runtime)" 0 \
    exports_check "$(variant "$listings/exports.txt" 's/ = \(QEV_U[A-Za-z_]*\)$/ = @ILT+1234(\1)/')" \
                  "$(variant "$listings/dependents.txt" 's/MSVCP140\.dll/MSVCP140D.dll/')"
check "export check: one that also exports instantiations of the constructor template" 0 \
    exports_check "$(variant "$listings/exports.txt" '/ QEV_UART_Close = /i\          13    C 00001300 ??$?0K@wexception@@QEAA@PEB_WAEBK@Z = ??$?0K@wexception@@QEAA@PEB_WAEBK@Z (public: __cdecl wexception::wexception<unsigned long>(wchar_t const *,unsigned long const \&))')" \
                  "$listings/dependents.txt"
check "export check fails: a function exported with a C++ decorated name" 1 \
    exports_check "$(variant "$listings/exports.txt" 's/ QEV_UART_Close = QEV_UART_Close/ ?QEV_UART_Close@@YAHPEAXPEAH@Z = ?QEV_UART_Close@@YAHPEAXPEAH@Z/')" \
                  "$listings/dependents.txt"
check "export check fails: an internal function exported" 1 \
    exports_check "$(variant "$listings/exports.txt" '/ QEV_UART_List = /a\         13    C 00001100 ?ProcessPortTable@discovery@@YAAEAVPortTable@1@XZ = ?ProcessPortTable@discovery@@YAAEAVPortTable@1@XZ')" \
                  "$listings/dependents.txt"
check "export check fails: a function missing" 1 \
    exports_check "$(variant "$listings/exports.txt" '/ QEV_UART_Write = /d')" "$listings/dependents.txt"
check "export check fails: wexception's copy constructor missing" 1 \
    exports_check "$(variant "$listings/exports.txt" '/??0wexception@@QEAA@AEBV0@@Z/d')" "$listings/dependents.txt"
check "export check fails: the C++ runtime linked statically" 1 \
    exports_check "$listings/exports.txt" "$(variant "$listings/dependents.txt" '/MSVCP140\.dll/d')"

readobj_check() {
    cmake -DREADOBJ_LISTING="$1" -P "$here/check_exports.cmake"
}
check "export check: a sound DLL's llvm-readobj listing" 0 readobj_check "$listings/readobj.txt"
check "export check fails on llvm-readobj's listing: a function exported with a C++ decorated name" 1 \
    readobj_check "$(variant "$listings/readobj.txt" 's/^  Name: QEV_UART_Close$/  Name: ?QEV_UART_Close@@YAHPEAXPEAH@Z/')"
check "export check fails on llvm-readobj's listing: the C++ runtime linked statically" 1 \
    readobj_check "$(variant "$listings/readobj.txt" 's/^  Name: msvcp140\.dll$/  Name: ucrtbase.dll/')"

echo "$passed passed, $failed failed, $skipped skipped"
(( failed == 0 ))
