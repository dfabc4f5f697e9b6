#!/usr/bin/env bash
# One end-to-end run of qev-uart under valgrind memcheck: every end-to-end suite (list, send,
# ask, recv, term, the failure cases: a synthetic tree in a private system, pseudo-terminals as the
# ports, pyserial as the peer) with every qev-uart process they start under memcheck.
# Fails when a suite fails or any process shows a memcheck error or a block not freed.
#
#     tests/soak/memcheck/run.sh PATH/TO/qev-uart PATH/TO/qev_sysfs_tree
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$here/../../e2e"
export QEV_MEMCHECK_PROGRAM="$(realpath "$1")"
QEV_MEMCHECK_LOGS="$(mktemp -d)"
export QEV_MEMCHECK_LOGS
trap 'rm -rf "$QEV_MEMCHECK_LOGS"' EXIT
chmod 1777 "$QEV_MEMCHECK_LOGS"  # one suite runs the program as an unprivileged user

status=0
for suite in "$e2e"/test_*.py; do
    module=$(basename "$suite" .py)
    set +e
    /usr/bin/python3 "$e2e/run_e2e.py" "$here/qev-uart" "$2" "$module"
    result=$?
    set -e
    if [ "$result" -eq 77 ]; then
        echo "memcheck run skipped: the end-to-end suites need a private mount namespace (root)"
        exit 0
    fi
    [ "$result" -eq 0 ] || status=1
done

logs=("$QEV_MEMCHECK_LOGS"/*.log)
processes=${#logs[@]}
clean=$(grep -l "ERROR SUMMARY: 0 errors" "${logs[@]}" | xargs grep -l "in use at exit: 0 bytes in 0 blocks" | wc -l)
allocations=$(sed -n "s/.*total heap usage: \([0-9,]*\) allocs.*/\1/p" "${logs[@]}" | tr -d , | awk "{ n += \$1 } END { print n }")
echo "memcheck: $processes qev-uart processes, $clean without error or unfreed block, $allocations allocations in all"
if [ "$clean" -ne "$processes" ]; then
    for log in "${logs[@]}"; do
        grep -q "ERROR SUMMARY: 0 errors" "$log" && grep -q "in use at exit: 0 bytes in 0 blocks" "$log" || cat "$log" >&2
    done
    status=1
fi
exit "$status"
