#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from readable
descriptions. The targets read their input through libFuzzer's FuzzedDataProvider, so each
seed is encoded the way that class reads it back: numbers and choices from the end of the
data, strings from the front. Run it again whenever a target changes how it reads:

    fuzz/make_seeds.py build/default/tests/qev_sysfs_tree

The sysfs seeds shaped as the kernel lays its tree out are taken from trees that
qev_sysfs_tree builds (tests/support/posix/sysfs_tree.h, the tests' one model of the tree)."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


class Input:
    """Bytes that FuzzedDataProvider gives back as the values put in, in the same order."""

    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order consumed, that is from the data's last byte on

    def choice(self, value, most):
        """ConsumeIntegralInRange(0, most): as many bytes as `most` needs, high byte first."""
        width = 0
        while most >> (8 * width):
            width += 1
        for i in reversed(range(width)):
            self.back.append((value >> (8 * i)) & 0xFF)
        return self

    def boolean(self, value):
        return self.choice(1 if value else 0, 0xFF)

    def u32(self, value):
        return self.choice(value & 0xFFFFFFFF, 0xFFFFFFFF)

    def string(self, text, most):
        """ConsumeRandomLengthString(most): a backslash is doubled, '\\' plus another byte ends it."""
        data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else bytes(text)
        assert len(data) <= most
        for b in data:
            self.front += b"\\\\" if b == 0x5C else bytes([b])
        if len(data) < most:
            self.front += b"\\ "
        return self

    def rest(self, text):
        self.front += text.encode() if isinstance(text, str) else bytes(text)
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


# --- format: argument count, bound, each argument, then the format itself -------------------

def format_seed(fmt, args, limit=511):
    i = Input().choice(len(args), 4).choice(limit, 1022)
    for a in args:
        if isinstance(a, int):
            i.boolean(True).u32(a)
        else:
            i.boolean(False).choice(0, 7).string(a, 600)  # repeat once
    return i.rest(fmt).data()


CONTAINER = "Failed to get containerId. (cr = 0x%x, DeviceInterface = %s)"
FORMAT_SEEDS = {
    "container_id_511": format_seed(CONTAINER, [0, "p" * 454]),
    "container_id_512": format_seed(CONTAINER, [0, "p" * 455]),
    "read_failed": format_seed("Failed to read from serial device. (GetLastError = 0x%x)", [5]),
    "list_size": format_seed("Failed to get size of device interface list. (length = %lu, cr = 0x%x)", [0, 0x1A]),
    "mask_echo": format_seed("ParamMask.BaudSet %d :: Dcb.BaudRate : %d\n", [1, 0xFFFFFFFF], 40),
    "empty": format_seed("", []),
    "percent": format_seed("100%% %", [], 8),
    "unknown_conversion": format_seed("%q %l %lx", [7]),
    "wrong_kind": format_seed("%s %x", [3, "text"]),
    "missing_argument": format_seed("%x %x", [1], 0),
}


# --- param_mask: device block, record, mask --------------------------------------------------

def mask_seed(device_byte, record_byte, mask):
    return bytes([device_byte]) * 28 + bytes([record_byte]) * 28 + mask.to_bytes(4, "little")


MASK_SEEDS = {
    "none": mask_seed(0x00, 0xFF, 0),
    "all": mask_seed(0x00, 0xFF, 0x3FF),
    "all_reverse": mask_seed(0xFF, 0x00, 0x3FF),
    "ignored_bits": mask_seed(0x00, 0xFF, 0xFFFFFC00),
    "dsr_flow": mask_seed(0x00, 0xFF, 0x020),
    "cts_flow": mask_seed(0x00, 0xFF, 0x040),
    "parity": mask_seed(0x5A, 0xA5, 0x002),
}


# --- sysfs: a list of operations on the tree -------------------------------------------------
# Operation codes and choices as sysfs_fuzz.cpp reads them.
ENTRY, DEVICE, FILE, LINK, DIRECTORY = range(5)
COMMON = ["ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyS0", "ttyACM0", "tty0", "usb1", "1-1", "1-1:1.0", "1-1.4",
          "tty", "device", "subsystem", "uevent", "type", "serial", "idVendor", "idProduct", "pnp0",
          "00:01", "platform", "virtual", "devices", "class", "pci0000:00", "serial8250", "usb", "pnp"]


def component(i, name):
    if name in COMMON:
        i.boolean(True).choice(COMMON.index(name), len(COMMON) - 1)
    else:
        i.boolean(False).string(name, 24)


def components(i, path, most):
    parts = path.split("/")
    assert len(parts) <= most, path
    component(i, parts[0])
    i.choice(len(parts) - 1, most - 1)
    for p in parts[1:]:
        component(i, p)


DEVICE_DEPTH = 8  # components of a device directory below sys/devices, at the most


def entry(i, name, device_dir, class_link=0, device_link=0, dev_name=None, type_text=None, node=0):
    """class_link 0: the kernel's link, 1: a directory, 3: none; device_link 0: the kernel's
    link, 3: none; node 0: a regular file, 1: one with mode 0, 3: none."""
    i.boolean(True).choice(ENTRY, 4)
    component(i, name)
    components(i, device_dir, DEVICE_DEPTH)
    i.choice(class_link, 3)
    i.choice(device_link, 3)
    if dev_name is None:
        i.choice(1, 2)
    else:
        i.choice(0, 2).string(dev_name, 32)
    i.boolean(type_text is not None)
    if type_text is not None:
        i.string(type_text, 8)
    node_name = name if dev_name is None else dev_name
    if node_name and not node_name.startswith("/") and ".." not in node_name:
        i.choice(node, 3)


def device(i, path, bus=None, usb=None, uevent=""):
    """usb: a USB device's uevent (DEVTYPE=usb_device) and ids; else the uevent as given."""
    i.boolean(True).choice(DEVICE, 4)
    components(i, path, DEVICE_DEPTH)
    i.boolean(bus is not None)
    if bus is not None:
        component(i, bus)
    i.boolean(usb is not None)
    if usb is None:
        i.string(uevent, 64)
    for value in (usb or {}).get("ids", [None, None, None]):
        i.boolean(value is not None)
        if value is not None:
            i.string(value, 40)


def link(i, top_is_sys, path, target):
    i.boolean(top_is_sys).choice(LINK, 4)
    components(i, path, 6)
    parts = target.split("/")
    component(i, parts[0])
    i.choice(len(parts) - 1, 3)
    for p in parts[1:]:
        component(i, p)


def sysfs_seed(build):
    i = Input()
    build(i)
    return i.data()


def read(path):
    with open(path, errors="surrogateescape") as f:
        return f.read()


def model_tree(tool, ports):
    """The operations that make again what qev_sysfs_tree builds for `ports` (each a list of its
    arguments after the root), as far as the scan reads it: every bus device with its bus,
    uevent and USB ids, every tty with its links, DEVNAME, type and node."""
    def build(i):
        with tempfile.TemporaryDirectory() as root:
            for port in ports:
                subprocess.run([tool, root] + port, check=True)
            devices = os.path.join(root, "sys", "devices")
            for directory, subdirectories, _ in sorted(os.walk(devices)):
                subdirectories.sort()
                bus_link = os.path.join(directory, "subsystem")
                if not os.path.islink(bus_link) or os.readlink(bus_link).endswith("class/tty"):
                    continue
                uevent = read(os.path.join(directory, "uevent"))
                ids = [os.path.join(directory, n) for n in ("idVendor", "idProduct", "serial")]
                usb = {"ids": [read(p) if os.path.exists(p) else None for p in ids]} if os.path.exists(ids[0]) else None
                device(i, os.path.relpath(directory, devices), os.path.basename(os.readlink(bus_link)), usb,
                       None if uevent.startswith("DEVTYPE=usb_device\n") else uevent)
            for name in sorted(os.listdir(os.path.join(root, "sys", "class", "tty"))):
                tty = os.path.realpath(os.path.join(root, "sys", "class", "tty", name))
                type_file = os.path.join(tty, "type")
                dev_name = dict(line.split("=", 1) for line in read(os.path.join(tty, "uevent")).split())["DEVNAME"]
                node = os.path.join(root, "dev", dev_name)
                entry(i, name, os.path.relpath(os.path.dirname(os.path.dirname(tty)), devices),
                      device_link=0 if os.path.islink(os.path.join(tty, "device")) else 3,
                      dev_name=None if dev_name == name else dev_name,
                      type_text=read(type_file) if os.path.exists(type_file) else None,
                      node=(1 if os.stat(node).st_mode & 0o777 == 0 else 0) if os.path.exists(node) else 3)
    return build


def odd_names(i):
    entry(i, "ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", dev_name="usb/ttyUSB0", node=1)
    entry(i, "a\\b\xff", "platform/x", dev_name="../escape")
    entry(i, "ttyACM0", "usb1/1-3/1-3:1.0", class_link=1)


def aliased_entry(i):
    # Two class/tty entries leading to one tty: its node must still be listed once.
    entry(i, "ttyUSB1", "ttyUSB0/1-1:1.0")
    link(i, True, "class/tty/t", "ttyUSB1")


def sysfs_seeds(tool):
    two_ports = ["port=1-2", "product=6010", "serial="]
    return {
        "usb_adapter": sysfs_seed(model_tree(tool, [["usb-serial", "ttyUSB0"]])),
        "two_adapters": sysfs_seed(model_tree(tool, [["usb-serial", "ttyUSB10", "interface=1"] + two_ports,
                                                     ["usb-serial", "ttyUSB2"] + two_ports])),
        "built_in_and_placeholder": sysfs_seed(model_tree(tool, [["built-in", "ttyS0"], ["placeholder", "ttyS1"],
                                                                 ["virtual", "tty0", "node=none"]])),
        "odd_names": sysfs_seed(odd_names),
        "aliased_entry": sysfs_seed(aliased_entry),
    }


def write(target, seeds):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write("format", FORMAT_SEEDS)
    write("param_mask", MASK_SEEDS)
    write("sysfs", sysfs_seeds(os.path.abspath(sys.argv[1])))
    sys.exit(0)
