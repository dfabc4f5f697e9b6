"""A synthetic sysfs tree and device directory, laid out as the kernel lays them out.

Real directories under devices/..., relative links class/tty/NAME -> ../../devices/.../tty/NAME
that resolve inside the tree, `device` and `subsystem` links, uevent files with DEVNAME and
`type` files for serial-core ports: the shapes of tests/support/posix/sysfs_tree.h, built
here directly on the tmpfs mounted over /sys. Device nodes are symlinks under the dev root
to a given target (a pseudo-terminal slave), never real devices.
"""

import os


class SysfsTree:
    def __init__(self, sys_root, dev_root):
        self.sys_root = sys_root
        self.dev_root = dev_root
        self._minor = 0
        self._pnp_ports = 0
        self._placeholders = 0
        for d in ("devices/virtual/tty", "class/tty", "bus"):
            self._mkdir(d)

    # Paths below are relative to the sys root, as "devices/pnp0/00:00".
    def _path(self, rel):
        return os.path.join(self.sys_root, rel)

    def _mkdir(self, rel):
        os.makedirs(self._path(rel), mode=0o755, exist_ok=True)

    def _write(self, rel, content, mode=0o644):
        self._mkdir(os.path.dirname(rel))
        path = self._path(rel)
        with open(path, "w") as f:
            f.write(content)
        os.chmod(path, mode)

    def _link_relative(self, rel, target_rel):
        """Links rel to target_rel the kernel's way: up to the common parent, then down."""
        self._mkdir(os.path.dirname(rel))
        target = os.path.relpath(target_rel, os.path.dirname(rel))
        os.symlink(target, self._path(rel))

    def _bus_device(self, rel, bus, uevent):
        self._mkdir("bus/%s/devices" % bus)
        self._mkdir(rel)
        if not os.path.lexists(self._path(rel + "/subsystem")):
            self._link_relative(rel + "/subsystem", "bus/" + bus)
        self._write(rel + "/uevent", uevent)

    def _usb_device(self, rel, vendor, product, serial):
        self._bus_device(rel, "usb", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=%s/%s/100\n" % (vendor, product))
        self._write(rel + "/idVendor", vendor + "\n", 0o444)
        self._write(rel + "/idProduct", product + "\n", 0o444)
        if serial:
            self._write(rel + "/serial", serial + "\n", 0o444)

    def _usb_device_path(self, port, vendor, product, serial):
        bus, hub_ports = port.split("-", 1)
        rel = "devices/pci0000:00/0000:00:14.0"
        self._bus_device(rel, "pci", "DRIVER=xhci_hcd\nPCI_CLASS=C0330\nPCI_ID=8086:A36D\n")
        rel += "/usb" + bus
        self._usb_device(rel, "1d6b", "0002", "0000:00:14.0")
        parts = hub_ports.split(".")
        for depth in range(1, len(parts)):
            rel += "/%s-%s" % (bus, ".".join(parts[:depth]))
            self._usb_device(rel, "05e3", "0610", "")
        rel += "/%s-%s" % (bus, hub_ports)
        self._usb_device(rel, vendor, product, serial)
        return rel

    def _tty(self, device_rel, name, device_link, major, node_target):
        entry = device_rel + "/tty/" + name
        self._mkdir(entry)
        dev_name = name.replace("!", "/")
        minor = self._minor
        self._minor += 1
        self._write(entry + "/uevent", "MAJOR=%d\nMINOR=%d\nDEVNAME=%s\n" % (major, minor, dev_name))
        self._write(entry + "/dev", "%d:%d\n" % (major, minor), 0o444)
        self._link_relative(entry + "/subsystem", "class/tty")
        if device_link:
            self._link_relative(entry + "/device", device_rel)
        self._link_relative("class/tty/" + name, entry)
        if node_target is not None:
            os.symlink(node_target, os.path.join(self.dev_root, dev_name))
        return entry

    def add_usb_serial(self, name, node_target, port="1-1", vendor="0403", product="6001", serial="A10K3BXZ"):
        """A usb-serial adapter port: <usb device>/<port>:1.0/NAME/tty/NAME."""
        device = self._usb_device_path(port, vendor, product, serial)
        interface = "%s/%s:1.0" % (device, os.path.basename(device))
        self._bus_device(interface, "usb", "DEVTYPE=usb_interface\nDRIVER=ftdi_sio\nINTERFACE=255/255/255\n")
        usb_port = interface + "/" + name
        self._bus_device(usb_port, "usb-serial", "DRIVER=ftdi_sio\n")
        self._write(usb_port + "/port_number", "0\n", 0o444)
        return self._tty(usb_port, name, True, 188, node_target)

    def add_cdc_acm(self, name, node_target, port="1-2", vendor="2341", product="0043", serial="75833353035351C0E0D1"):
        """A CDC-ACM port: <usb device>/<port>:1.0/tty/NAME."""
        device = self._usb_device_path(port, vendor, product, serial)
        interface = "%s/%s:1.0" % (device, os.path.basename(device))
        self._bus_device(interface, "usb", "DEVTYPE=usb_interface\nDRIVER=cdc_acm\nINTERFACE=2/2/1\n")
        return self._tty(interface, name, True, 166, node_target)

    def add_built_in(self, name, node_target):
        """A UART of the machine as ACPI reports it: pnp0/00:NN/00:NN:0/00:NN:0.0/tty/NAME, type 4."""
        pnp_name = "00:%02x" % self._pnp_ports
        self._pnp_ports += 1
        pnp = "devices/pnp0/" + pnp_name
        self._bus_device(pnp, "pnp", "")
        self._write(pnp + "/id", "PNP0501\n", 0o444)
        ctrl = "%s/%s:0" % (pnp, pnp_name)
        self._bus_device(ctrl, "serial-base", "DEVTYPE=ctrl\nDRIVER=ctrl\n")
        port = "%s/%s:0.0" % (ctrl, pnp_name)
        self._bus_device(port, "serial-base", "DEVTYPE=port\nDRIVER=port\n")
        entry = self._tty(port, name, True, 4, node_target)
        self._write(entry + "/type", "4\n", 0o444)
        return entry

    def add_placeholder(self, name):
        """A legacy 8250 placeholder, type 0, which no listing shows."""
        platform = "devices/platform/serial8250"
        self._bus_device(platform, "platform", "DRIVER=serial8250\nMODALIAS=platform:serial8250\n")
        ctrl = platform + "/serial8250:0"
        self._bus_device(ctrl, "serial-base", "DEVTYPE=ctrl\nDRIVER=ctrl\n")
        self._placeholders += 1
        port = "%s/serial8250:0.%d" % (ctrl, self._placeholders)
        self._bus_device(port, "serial-base", "DEVTYPE=port\nDRIVER=port\n")
        entry = self._tty(port, name, True, 4, None)
        self._write(entry + "/type", "0\n", 0o444)
        return entry

    def add_virtual(self, name):
        """A virtual tty (tty0, console), without a device link."""
        return self._tty("devices/virtual", name, False, 5, None)
