#!/usr/bin/env bash
# Builds the library and its host program, then lists this machine's serial ports. Listing
# reads sysfs only; no port is opened.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake make g++
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQEV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target qev-uart >/dev/null
exec build/release/tools/qev-uart/qev-uart list
