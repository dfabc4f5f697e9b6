#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from its committed seeds (fuzz/corpus),
# and fails when any input breaks a property, crashes, leaks or hangs. The inputs that fail
# are kept in <build>/artifacts. Prints each target's execution count. The mutations follow a
# fixed seed, so a run explores the same inputs each time, a shorter run a prefix of a longer.
#
#     fuzz/run.sh [seconds per target, default 60] [build dir, default build/fuzz]
set -euo pipefail
seconds="${1:-60}"
build="${2:-build/fuzz}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

status=0
for target in format param_mask sysfs; do
    mkdir -p "$work/$target"
    log="$work/$target.log"
    # New inputs go to the scratch corpus (the first directory); the seeds are only read.
    if TMPDIR="$work" "$build/fuzz/qev_fuzz_$target" -max_total_time="$seconds" -seed=1 -max_len=4096 -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work/$target" "$here/corpus/$target" >"$log" 2>&1; then
        echo "fuzz $target: $(sed -n 's/^stat::number_of_executed_units: //p' "$log") executions in ${seconds} s, no failure"
    else
        echo "fuzz $target: FAILED after $(sed -n 's/^stat::number_of_executed_units: //p' "$log") executions" >&2
        grep -E 'property broken|ERROR|SUMMARY|Test unit written' "$log" >&2 || tail -20 "$log" >&2
        status=1
    fi
done
exit "$status"
