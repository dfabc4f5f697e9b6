#!/usr/bin/env bash
# QEV_SDK_Uart beside the raw system calls, pyserial, libserialport, Qt SerialPort and
# Boost.Asio, in one table from one run: builds the benchmarks in Release (build/bench) and
# runs bench/compare, installing from Debian whatever of them is missing. The contenders
# reach their ports only inside private mount namespaces with synthetic /sys and /dev, which
# needs root. The build's output goes to build/bench.log; the table to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
    python3 python3-serial libserialport-dev qtbase5-dev libqt5serialport5-dev libboost-dev util-linux

log=build/bench.log
mkdir -p build
echo "bench: building (Release, build/bench; output in $log)" >&2
if ! { cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQEV_BUILD_TESTS=ON -DQEV_BUILD_BENCHMARKS=ON &&
       cmake --build build/bench --target qev_compare -j "$(nproc)"; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    exit 1
fi
exec build/bench/bench/qev_compare
