#!/usr/bin/env python3
"""Runs one module of end-to-end tests inside a private system, or skips, saying why.

    run_e2e.py QEV_UART_PROGRAM QEV_SYSFS_TREE_PROGRAM MODULE

Outside the private mount namespace it starts itself again inside one (as root only; otherwise
it skips with exit status 77); inside, it mounts the private /sys and /dev and runs MODULE's
tests with qev-uart taken from QEV_UART_PROGRAM and the synthetic trees built by
QEV_SYSFS_TREE_PROGRAM (tests/support/posix/sysfs_tree_tool.cpp).
"""

import sys

sys.dont_write_bytecode = True  # the tests run from the source tree; leave nothing in it

import os
import shutil
import subprocess
import unittest

import private_system

SKIPPED = 77


def skip(reason):
    print("end-to-end tests skipped: " + reason)
    return SKIPPED


def start_inside():
    if os.geteuid() != 0:
        return skip("a private mount namespace over /sys and /dev needs root")
    if shutil.which("unshare") is None:
        return skip("unshare (util-linux) is not installed")
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return skip("no private mount namespace can be made here: " + probe.stderr.strip())
    env = dict(os.environ, **{private_system.INSIDE_MARK: "1"})
    command = ["unshare", "-m", "--propagation", "private", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    return subprocess.run(command, env=env).returncode


def run_inside(program, tree_program, module):
    try:
        import serial  # noqa: F401
    except ImportError:
        print("pyserial is missing: install Debian's python3-serial (scripts/install-deps.sh does)")
        return 1
    private_system.mount_private_system()
    os.environ["QEV_UART_PROGRAM"] = os.path.abspath(program)
    os.environ["QEV_SYSFS_TREE_PROGRAM"] = os.path.abspath(tree_program)
    suite = unittest.defaultTestLoader.loadTestsFromName(module)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get(private_system.INSIDE_MARK) != "1":
        return start_inside()
    return run_inside(*sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
