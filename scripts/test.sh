#!/usr/bin/env bash
# Builds and runs every test suite, in nine stages: the default build (unit, backend, library,
# host, end-to-end and soak tests), the shipped library on the kernel's own serial drivers in
# a QEMU guest, the AddressSanitizer and UndefinedBehaviorSanitizer build,
# the Windows DLL under wine, the DLL for MSVC hosts built for the MSVC ABI with clang-cl and
# run under wine (with the environment in ../shared/msvc-abi; where that is missing the stage
# says it cannot run), the guard of the MSVC build (which needs Windows and runs in
# .github/workflows/windows-msvc.yml), the ThreadSanitizer build (the concurrency tests), qev-uart
# under valgrind memcheck, and the fuzz targets for about a minute each. Installs missing
# Debian packages first when run as root, and checks before any build that every include in
# src/ and tools/qev-uart/ runs down its program's layers (scripts/check-layers.py).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

bash scripts/install-deps.sh

echo "== The layers: every include in src/ and tools/qev-uart/ runs down (docs/ARCHITECTURE.md)"
python3 scripts/check-layers.py

echo "== The code's format: clang-format (.clang-format) changes nothing"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror

echo "== default build: unit, backend, library and end-to-end tests"
cmake --preset default -DQEV_BUILD_TESTS=ON -DQEV_WARNINGS_AS_ERRORS=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== Real drivers: the shipped library on Linux's own 8250, FTDI and CDC-ACM drivers in one QEMU guest"
bash scripts/install-deps.sh qemu-system-x86 busybox-static cpio xz-utils
ctest --preset drivers

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake --preset asan -DQEV_WARNINGS_AS_ERRORS=ON
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== Windows DLL: cross-build with mingw-w64, export table, tests under wine"
bash tests/wine/run.sh

echo "== MSVC ABI: the DLL for MSVC hosts built with clang-cl and the MSVC STL, its unit and host tests and the wine suite under wine, the llvm-readobj export check, the debug configuration compiled"
bash scripts/install-deps.sh googletest
bash tests/msvc-abi/run.sh

echo "== MSVC build's guard: the cross build and its tests under the Windows SDK's macros and MSVC's deprecations, the tests under wine, the header in Windows hosts, the dumpbin export check"
bash tests/msvc/run.sh

# ---- Reliability (docs/RELIABILITY.md) --------------------------------------------------

echo "== ThreadSanitizer build: the concurrency tests (label concurrency)"
cmake --preset tsan -DQEV_WARNINGS_AS_ERRORS=ON
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== qev-uart under valgrind memcheck: every end-to-end suite"
bash tests/soak/memcheck/run.sh build/default/tools/qev-uart/qev-uart build/default/tests/qev_sysfs_tree

echo "== Fuzz targets (clang, libFuzzer): each for about a minute from its seeds"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run.sh 60
