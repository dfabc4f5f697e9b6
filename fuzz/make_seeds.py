#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from readable
descriptions. The targets read their input through libFuzzer's FuzzedDataProvider, so each
seed is encoded the way that class reads it back: numbers and choices from the end of the
data, strings from the front. Run it again whenever a target changes how it reads."""
import os
import sys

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
    component(i, parts[0])
    i.choice(len(parts) - 1, most - 1)
    for p in parts[1:]:
        component(i, p)


def entry(i, name, device_dir, class_link=0, device_link=0, dev_name=None, type_text=None, node=0):
    """class_link 0: the kernel's link, 1: a directory, 3: none; device_link 0: the kernel's
    link, 3: none; node 0: a regular file, 1: one with mode 0, 3: none."""
    i.boolean(True).choice(ENTRY, 4)
    component(i, name)
    components(i, device_dir, 4)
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


def device(i, path, bus=None, usb=None):
    i.boolean(True).choice(DEVICE, 4)
    components(i, path, 4)
    i.boolean(bus is not None)
    if bus is not None:
        component(i, bus)
    i.boolean(usb is not None)
    if usb is None:
        i.string("", 64)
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


def usb_adapter(i):
    device(i, "usb1/1-1", "usb", {"ids": ["0403", "6001", "A10K3BXZ"]})
    entry(i, "ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0")


def two_adapters(i):
    entry(i, "ttyUSB10", "usb1/1-2/1-2:1.1/ttyUSB10")
    entry(i, "ttyUSB2", "usb1/1-2/1-2:1.0/ttyUSB2")
    device(i, "usb1/1-2", "usb", {"ids": ["0403", "6010", None]})


def built_in_and_placeholder(i):
    device(i, "pnp0/00:01", "pnp")
    entry(i, "ttyS0", "pnp0/00:01/00:01:0/00:01:0.0", type_text="4\n")
    entry(i, "ttyS1", "platform/serial8250/serial8250:0.1", type_text="0\n")
    entry(i, "tty0", "virtual/tty", device_link=3)


def odd_names(i):
    entry(i, "ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", dev_name="usb/ttyUSB0", node=1)
    entry(i, "a\\b\xff", "platform/x", dev_name="../escape")
    entry(i, "ttyACM0", "usb1/1-3/1-3:1.0", class_link=1)


def aliased_entry(i):
    # Two class/tty entries leading to one tty: its node must still be listed once.
    entry(i, "ttyUSB1", "ttyUSB0/1-1:1.0")
    link(i, True, "class/tty/t", "ttyUSB1")


SYSFS_SEEDS = {
    "usb_adapter": sysfs_seed(usb_adapter),
    "two_adapters": sysfs_seed(two_adapters),
    "built_in_and_placeholder": sysfs_seed(built_in_and_placeholder),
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
    write("format", FORMAT_SEEDS)
    write("param_mask", MASK_SEEDS)
    write("sysfs", SYSFS_SEEDS)
    sys.exit(0)
