"""What every end-to-end test starts from: an empty private system and qev-uart."""

import os
import shutil
import tempfile
import unittest

from console import Console
from private_system import fresh_tree
from serial_line import SerialLine


OPEN_DONE = b"ParamMask.BaudSet"  # the library's last line of a successful open
NO_PORTS = b"No serial devices were found.\n"  # the library's listing without a port


def report_block(path, name, in_system_container, restricted):
    """The five lines (and the empty one) that the listing prints for one port."""
    flag = lambda value: "TRUE" if value else "FALSE"
    uwp = not (in_system_container and restricted)
    return ("%s\n    PortName: %s\n    In System Container: %s\n    Restricted: %s\n    UWP Accessible: %s\n\n"
            % (path, name, flag(in_system_container), flag(restricted), flag(uwp))).encode()


class E2ECase(unittest.TestCase):
    def setUp(self):
        self.tree = fresh_tree()
        self.program = os.environ["QEV_UART_PROGRAM"]
        # qev-uart keeps the listing it last printed in the user's state directory, and reads
        # profiles from the configuration directory; each test has its own of both, so one
        # test's listing never checks another's numbers and no file of the machine's is read.
        self.environment(XDG_STATE_HOME=self.scratch(), XDG_CONFIG_HOME=self.scratch())

    def environment(self, **values):
        """Sets (or, for None, unsets) variables of qev-uart's environment for this test."""
        for name, value in values.items():
            before = os.environ.get(name)
            self.addCleanup(lambda n=name, b=before: os.environ.pop(n, None) if b is None
                            else os.environ.__setitem__(n, b))
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value

    def tree_again(self):
        """An empty tree again, for the next case of a table."""
        self.doCleanups()
        self.environment(XDG_STATE_HOME=self.scratch(), XDG_CONFIG_HOME=self.scratch())
        return fresh_tree()

    def scratch(self):
        """A directory of the test's own, removed after it."""
        path = tempfile.mkdtemp(prefix="qev-e2e-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def new_line(self):
        line = SerialLine()
        self.addCleanup(line.close)
        return line

    def one_usb_port(self):
        """A tree with one USB adapter, ttyUSB0 (port 1), wired to the peer."""
        line = self.new_line()
        self.tree.add_usb_serial("ttyUSB0", line.device_path)
        return line

    def qev_uart(self, *args, **console_options):
        console = Console([self.program] + list(args), **console_options)
        self.addCleanup(console.close)
        return console

    def assert_modes_restored(self, console):
        self.assertEqual(console.modes_now(), console.modes_before, "the terminal's modes were not restored")

    def assert_waits_for(self, console, text, stream="output", timeout=10.0):
        if not console.wait_for(text, timeout=timeout, stream=stream):
            self.fail("%r did not appear on %s within %s s; output: %r, errors: %r"
                      % (text, stream, timeout, console.output(), console.errors()))
