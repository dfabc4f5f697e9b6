"""qev-uart list: the synthetic system's serial ports, as the library reports them."""

import os
import subprocess
import unittest

from e2e_case import E2ECase, report_block

NOBODY = 65534


class ListTest(E2ECase):
    def add_ports(self):
        """Three serial ports of three kinds, and two ttys that are no serial ports."""
        slaves = {}
        for name in ("ttyUSB0", "ttyS0", "ttyACM0"):
            master, slave = os.openpty()
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, slave)
            slaves[name] = os.ttyname(slave)
        self.tree.add_usb_serial("ttyUSB0", slaves["ttyUSB0"])
        self.tree.add_built_in("ttyS0", slaves["ttyS0"])
        self.tree.add_cdc_acm("ttyACM0", slaves["ttyACM0"])
        self.tree.add_placeholder("ttyS1")
        self.tree.add_virtual("tty0")
        return slaves

    def test_prints_one_block_per_serial_port_in_name_order(self):
        self.add_ports()
        console = self.qev_uart("list")
        self.assertEqual(console.finish(), 0)
        self.assertEqual(console.output(),
                         report_block("/dev/ttyACM0", "ttyACM0", False, False)
                         + report_block("/dev/ttyS0", "ttyS0", True, False)
                         + report_block("/dev/ttyUSB0", "ttyUSB0", False, False))
        self.assertEqual(console.errors(), b"")

    def test_restricted_means_the_user_may_not_open_the_port(self):
        slaves = self.add_ports()
        os.chmod(slaves["ttyACM0"], 0o666)
        probe = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--",
                                self.program, "version"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("the unprivileged user cannot run %s here: %r" % (self.program, probe.stderr))
        console = self.qev_uart("list", user=NOBODY)
        self.assertEqual(console.finish(), 0)
        # A built-in port the user may not open is the one case that is not UWP accessible.
        self.assertEqual(console.output(),
                         report_block("/dev/ttyACM0", "ttyACM0", False, False)
                         + report_block("/dev/ttyS0", "ttyS0", True, True)
                         + report_block("/dev/ttyUSB0", "ttyUSB0", False, True))

    def test_a_system_without_serial_ports_says_so_and_fails(self):
        self.tree.add_placeholder("ttyS0")
        self.tree.add_virtual("console")
        console = self.qev_uart("list")
        self.assertEqual(console.finish(), 1)
        self.assertEqual(console.output(), b"No serial devices were found.\n")


if __name__ == "__main__":
    unittest.main()
