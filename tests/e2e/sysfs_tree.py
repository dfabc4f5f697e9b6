"""The synthetic sysfs tree and device directory of the private system.

The tree is the one every test suite uses, tests/support/posix/sysfs_tree.h, built by its
program qev_sysfs_tree straight onto the tmpfs mounted over /sys and the one over /dev.
Device nodes are links to a given target (a pseudo-terminal slave), never real devices; a
placeholder and a virtual tty get none.
"""

import subprocess


class SysfsTree:
    def __init__(self, program, root="/"):
        self.program = program
        self.root = root

    def _add(self, shape, name, node_target, **usb):
        command = [self.program, self.root, shape, name, "node=" + node_target]
        command += ["%s=%s" % item for item in sorted(usb.items())]
        subprocess.run(command, check=True)

    def add_usb_serial(self, name, node_target, **usb):
        """A usb-serial adapter port; usb: port, vendor, product, serial, manufacturer, product_name
        (the tree's defaults else)."""
        self._add("usb-serial", name, node_target, **usb)

    def add_cdc_acm(self, name, node_target, port="1-2", vendor="2341", product="0043", serial="75833353035351C0E0D1"):
        """A CDC-ACM port, on a USB device of its own unless told otherwise."""
        self._add("cdc-acm", name, node_target, port=port, vendor=vendor, product=product, serial=serial)

    def add_built_in(self, name, node_target):
        """A UART of the machine as ACPI reports it."""
        self._add("built-in", name, node_target)

    def add_placeholder(self, name):
        """A legacy 8250 placeholder, type 0, which no listing shows."""
        self._add("placeholder", name, "none")

    def add_virtual(self, name):
        """A virtual tty (tty0, console), without a device link."""
        self._add("virtual", name, "none")
