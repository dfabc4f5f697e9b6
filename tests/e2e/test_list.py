"""qev-uart list: the synthetic system's serial ports, as the library reports them."""

import json
import os
import subprocess
import unittest

from e2e_case import NO_PORTS, E2ECase, report_block

NOBODY = 65534


class List(E2ECase):
    def pty_slaves(self, *names):
        """A pseudo-terminal for each name, open for the test: the slaves' paths by name."""
        slaves = {}
        for name in names:
            master, slave = os.openpty()
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, slave)
            slaves[name] = os.ttyname(slave)
        return slaves

    def add_ports(self):
        """Three serial ports of three kinds, and two ttys that are no serial ports."""
        slaves = self.pty_slaves("ttyUSB0", "ttyS0", "ttyACM0")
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
        # Standard output holds ports only, so that `qev-uart list | ...` sees none.
        self.assertEqual(console.output(), b"")
        self.assertEqual(console.errors(), NO_PORTS)

    def test_verbose_adds_what_qev_uart_reads_of_each_port_itself(self):
        slaves = self.pty_slaves("ttyUSB0", "ttyACM0", "ttyS0")
        self.tree.add_usb_serial("ttyUSB0", slaves["ttyUSB0"], port="3-1.4", vendor="0403", product="6015",
                                 serial="DN05ABCD", manufacturer="FTDI", product_name="FT231X USB UART")
        self.tree.add_cdc_acm("ttyACM0", slaves["ttyACM0"], port="1-2", vendor="2341", product="0043", serial="")
        self.tree.add_built_in("ttyS0", slaves["ttyS0"])
        plain = self.qev_uart("list")
        self.assertEqual(plain.finish(), 0)

        console = self.qev_uart("list", "-v")
        self.assertEqual(console.finish(), 0, console.errors())
        own = b"    (qev-uart's own reading, not the library's:)\n"
        self.assertEqual(console.output(),
                         report_block("/dev/ttyACM0", "ttyACM0", False, False)[:-1]
                         + own + b"      VID:PID: 2341:0043\n      Location: 1-2:1.0\n\n"
                         + report_block("/dev/ttyS0", "ttyS0", True, False)[:-1]
                         + b"    (qev-uart's own reading: nothing more is known of this port)\n\n"
                         + report_block("/dev/ttyUSB0", "ttyUSB0", False, False)[:-1]
                         + own + b"      Description: FT231X USB UART\n      Manufacturer: FTDI\n"
                         b"      VID:PID: 0403:6015\n      Serial number: DN05ABCD\n      Location: 3-1.4:1.0\n\n")
        # Plain list stays the library's own.
        self.assertNotIn(b"qev-uart", plain.output())

        as_json = self.qev_uart("list", "--json")
        self.assertEqual(as_json.finish(), 0, as_json.errors())
        ports = json.loads(as_json.output())
        self.assertEqual([p["path"] for p in ports], ["/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"])
        self.assertEqual(ports[2], {
            "number": 3, "path": "/dev/ttyUSB0", "port_name": "ttyUSB0", "in_system_container": False,
            "restricted": False, "uwp_accessible": True,
            "qev_uart_reading": {"description": "FT231X USB UART", "manufacturer": "FTDI", "vid": "0403",
                                 "pid": "6015", "serial_number": "DN05ABCD", "location": "3-1.4:1.0"}})
        self.assertIsNone(ports[1]["qev_uart_reading"]["vid"])

    def test_verbose_without_ports_says_so_as_the_listing_does(self):
        console = self.qev_uart("list", "-v")
        self.assertEqual(console.finish(), 1)
        self.assertEqual(console.output(), b"")
        self.assertEqual(console.errors(), NO_PORTS)
        as_json = self.qev_uart("list", "--json")
        self.assertEqual(as_json.finish(), 1)
        self.assertEqual(as_json.output(), b"[]\n")


if __name__ == "__main__":
    unittest.main()
