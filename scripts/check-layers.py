#!/usr/bin/env python3
"""Checks that every include runs down its program's layers, never up or across.

The library (src/), top to bottom: exports/, port/, discovery/, messages/, and the seam (the
headers directly in platform/). A backend (a folder in platform/) includes the seam, its own
files and those of the backends it is built on; within a backend the seam files at its top
include its rooms, every room includes requests/ (a port's requests), kernel/ (what the
backend needs of its kernel) and base/, each of those only those after it, and nothing
includes upwards. A kernel's folder (linux/)
is built on posix/ and reaches it only through kernel/kernel.h, which it defines, base/, and
devices/ (the pieces of a device listing that any system shares).
The public header may be included anywhere.

The host program (tools/qev-uart/), top to bottom: main.cpp, commands/, library/ (the adapters
over the exports), io/, platform/, core/; each folder includes its own files and those
below it. Within platform/, the interfaces at its top include one another and core/, and each system's
folder includes the interfaces and core/, never another system's folder.

Prints each include that breaks this and exits 1; exits 0 when there is none.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
HOST = ROOT / "tools" / "qev-uart"
PUBLIC = {"QEV_SDK_Uart.h"}

# Above the seam: each room may include those after it in this list.
LIBRARY = ["exports", "port", "discovery", "messages", "platform"]
# The backends and those each is built on.
BACKENDS = {"win32": [], "posix": [], "linux": ["posix"]}
# The kernels' folders: built on posix/, reaching it through its kernel/ face.
KERNELS = {"linux"}
# What a kernel's folder may include of posix/: the face it defines, base/, and the pieces of
# a device listing that any system shares.
KERNEL_REACHES = {"kernel", "base", "devices"}
# Within a backend, top to bottom: the seam files (""), the rooms they are built from (any
# other name), requests/ (which the port object is built on), kernel/ and base/.
BELOW_ROOMS = {"requests": 2, "kernel": 1, "base": 0}
SEAM_FILES_RANK, ROOM_RANK = 4, 3
# The host program's folders ("" for main.cpp), top to bottom.
HOST_LAYERS = ["", "commands", "library", "io", "platform", "core"]


def room_rank(room):
    return SEAM_FILES_RANK if room == "" else BELOW_ROOMS.get(room, ROOM_RANK)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def place(relative):
    """(library room, backend, backend room) of a path relative to src/."""
    parts = relative.parts
    if parts[0] != "platform":
        return parts[0], None, None
    if len(parts) == 2:
        return "platform", None, None
    backend = parts[1]
    room = parts[2] if len(parts) > 3 else ""
    return "platform", backend, room


def allowed(source, target):
    """Why the include breaks the layers, or None when it does not."""
    s_room, s_backend, s_inner = place(source)
    t_room, t_backend, t_inner = place(target)
    if s_room not in LIBRARY:
        return f"{s_room}/ is no room of the library"
    if t_room not in LIBRARY:
        return f"{t_room}/ is no room of the library"
    if s_backend is None and t_backend is not None:
        return "the library above the backends includes a backend"
    if s_backend is None:
        if LIBRARY.index(t_room) < LIBRARY.index(s_room):
            return f"{s_room}/ includes {t_room}/, which is above it"
        if s_room == "platform" and t_room != "platform":
            return "the seam includes the library above it"
        return None
    if s_backend not in BACKENDS:
        return f"platform/{s_backend}/ is no backend this check knows"
    if t_backend is None:
        return None if t_room == "platform" else f"platform/{s_backend}/ includes {t_room}/"
    if t_backend != s_backend and t_backend not in BACKENDS[s_backend]:
        return f"platform/{s_backend}/ includes platform/{t_backend}/, which it is not built on"
    if s_backend in KERNELS and t_backend == "posix" and t_inner not in KERNEL_REACHES:
        return f"platform/{s_backend}/ reaches posix/{t_inner or 'the seam files'}/, not through kernel/"
    if t_inner != s_inner and room_rank(t_inner) >= room_rank(s_inner):
        return f"{s_inner or 'the seam files'}/ includes {t_inner or 'the seam files'}/, which is not below it"
    return None


def host_place(relative):
    """(layer, system folder within platform/ or None) of a path relative to the host's root."""
    parts = relative.parts
    if len(parts) == 1:
        return "", None
    return parts[0], parts[1] if parts[0] == "platform" and len(parts) > 2 else None


def host_allowed(source, target):
    """Why the host program's include breaks its layers, or None when it does not."""
    s_layer, s_system = host_place(source)
    t_layer, t_system = host_place(target)
    for layer in (s_layer, t_layer):
        if layer not in HOST_LAYERS:
            return f"{layer}/ is no layer of the host program"
    if HOST_LAYERS.index(t_layer) < HOST_LAYERS.index(s_layer):
        return f"{s_layer or 'main.cpp'} includes {t_layer}/, which is above it"
    if t_system is not None and t_system != s_system:
        return f"{source} includes platform/{t_system}/, a system's own files"
    return None


def check(root, label, judge):
    """The faults of every include in the .h and .cpp files under root."""
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        source = path.relative_to(root)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            if name in PUBLIC:
                continue
            target = pathlib.Path(name)
            if not (root / target).is_file():
                faults.append(f"{label}/{source}:{number}: {name} is not a path under {label}/")
                continue
            why = judge(source, target)
            if why:
                faults.append(f"{label}/{source}:{number}: {name}: {why}")
    return faults


def main():
    faults = check(SRC, "src", allowed) + check(HOST, "tools/qev-uart", host_allowed)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
