#!/usr/bin/env python3
"""Checks that every include in src/ runs down the library's layers, never up or across.

The library's rooms, top to bottom: exports/, port/, discovery/, messages/, and the seam
(the headers directly in platform/). A backend (a folder in platform/) includes the seam, its
own files and those of the backends it is built on (linux/ on posix/); within a backend the
seam files at its top include its rooms, and every room includes base/, nothing includes
upwards. The public header may be included anywhere. Prints each include that breaks this and
exits 1; exits 0 when there is none.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
PUBLIC = {"QEV_SDK_Uart.h"}

# Above the seam: each room may include those after it in this list.
LIBRARY = ["exports", "port", "discovery", "messages", "platform"]
# The backends and those each is built on.
BACKENDS = {"win32": [], "posix": [], "linux": ["posix"]}
# Within a backend: the seam files (""), the rooms they are built from (any other name), and
# base/ below all.
SEAM_FILES_RANK, ROOM_RANK, BASE_RANK = 2, 1, 0


def room_rank(room):
    return SEAM_FILES_RANK if room == "" else BASE_RANK if room == "base" else ROOM_RANK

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
    if t_inner != s_inner and room_rank(t_inner) >= room_rank(s_inner):
        return f"{s_inner or 'the seam files'}/ includes {t_inner or 'the seam files'}/, which is not below it"
    return None


def main():
    faults = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        source = path.relative_to(SRC)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            if name in PUBLIC:
                continue
            target = pathlib.Path(name)
            if not (SRC / target).is_file():
                faults.append(f"src/{source}:{number}: {name} is not a path under src/")
                continue
            why = allowed(source, target)
            if why:
                faults.append(f"src/{source}:{number}: {name}: {why}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
