"""The private system the end-to-end tests run in.

The shipped library reads the real /sys and /dev. Inside a private mount namespace (made by
run_e2e.py with `unshare -m --propagation private`) this module mounts a tmpfs over /sys for a
synthetic tree and a tmpfs over /dev holding only null, tty, a fresh devpts instance with its
ptmx, and the synthetic device nodes, so the machine's own serial ports cannot be reached.
"""

import os
import shutil
import subprocess

from sysfs_tree import SysfsTree

INSIDE_MARK = "QEV_E2E_PRIVATE_SYSTEM"
DEV_BASE = {"null", "tty", "pts", "ptmx"}


def _mount(*args):
    subprocess.run(["mount", *args], check=True)


def mount_private_system():
    """Mounts the empty private /sys and /dev. Only call it inside the private namespace."""
    if os.environ.get(INSIDE_MARK) != "1":
        raise RuntimeError("refusing to mount over /sys and /dev outside a private mount namespace")
    _mount("-t", "tmpfs", "-o", "mode=755", "qev-sys", "/sys")
    _mount("-t", "tmpfs", "-o", "mode=755", "qev-dev", "/dev")
    os.mknod("/dev/null", 0o20666, os.makedev(1, 3))
    os.mknod("/dev/tty", 0o20666, os.makedev(5, 0))
    os.chmod("/dev/null", 0o666)
    os.chmod("/dev/tty", 0o666)
    os.mkdir("/dev/pts", 0o755)
    _mount("-t", "devpts", "-o", "newinstance,ptmxmode=0666,mode=620", "devpts", "/dev/pts")
    os.symlink("pts/ptmx", "/dev/ptmx")
    check_dev()


def check_dev():
    """Fails unless /dev holds nothing but the base entries and links into /dev/pts."""
    for name in os.listdir("/dev"):
        if name in DEV_BASE:
            continue
        path = os.path.join("/dev", name)
        if not os.path.islink(path) or not os.readlink(path).startswith("/dev/pts/"):
            raise RuntimeError("%s is not a link to a pseudo-terminal: the private /dev is not in place" % path)
    # The last mount on each wins; both must be this module's tmpfs.
    on_top = {}
    with open("/proc/self/mounts") as mounts:
        for entry in mounts:
            source, target = entry.split()[:2]
            on_top[target] = source
    if on_top.get("/sys") != "qev-sys" or on_top.get("/dev") != "qev-dev":
        raise RuntimeError("/sys and /dev are not the private system's tmpfs mounts")


def fresh_tree():
    """Empties the synthetic /sys and the device nodes, and returns a builder for new ones."""
    check_dev()
    for entry in os.listdir("/sys"):
        path = os.path.join("/sys", entry)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.unlink(path)
    for name in os.listdir("/dev"):
        if name not in DEV_BASE:
            os.unlink(os.path.join("/dev", name))
    return SysfsTree(os.environ["QEV_SYSFS_TREE_PROGRAM"])
