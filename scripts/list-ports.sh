#!/usr/bin/env bash
# Builds the library and its host program, then lists this machine's serial ports. Listing
# reads sysfs only; no port is opened.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake make g++
cmake --preset default -DQEV_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default -j "$(nproc)" --target qev-uart >/dev/null
exec build/default/tools/qev-uart/qev-uart list
