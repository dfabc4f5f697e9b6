"""How qev-uart fails: usage mistakes, ports that cannot be opened, a missing terminal."""

import unittest

from e2e_case import E2ECase


class FailureTest(E2ECase):
    def test_a_mistake_on_the_command_line_shows_the_usage_and_exits_2(self):
        console = self.qev_uart("send", "1")
        self.assertEqual(console.finish(), 2)
        self.assertEqual(console.errors(),
                         b"qev-uart: TEXT is missing\nusage: qev-uart send PORT TEXT [SETTINGS]\n"
                         b"Try 'qev-uart send --help' for more.\n")
        self.assertEqual(console.output(), b"")

    def test_help_goes_to_standard_output(self):
        console = self.qev_uart("--help")
        self.assertEqual(console.finish(), 0)
        self.assertIn(b"Reading and writing a port need a terminal", console.output())

    def test_a_port_number_the_library_does_not_know(self):
        self.one_usb_port()
        console = self.qev_uart("send", "2", "x")
        self.assertEqual(console.finish(), 1)
        self.assertIn(b"\nInvalid Port Number provided\n", console.output())
        self.assertEqual(console.errors(), b"qev-uart: there is no port 2 (see 'qev-uart list')\n")

    def test_a_port_that_cannot_be_opened(self):
        self.tree.add_usb_serial("ttyUSB0", "/dev/pts/4000")  # leads nowhere
        console = self.qev_uart("recv", "1")
        self.assertEqual(console.finish(), 1)
        self.assertIn(b"Failed to open handle to serial device.\nDevicePath = /dev/ttyUSB0, GetLastError() = ",
                      console.output())
        self.assertEqual(console.errors(),
                         b"qev-uart: port 1 could not be opened (the library's lines above say why)\n")

    def test_send_without_a_terminal_on_standard_input_reports_the_librarys_exception(self):
        line = self.one_usb_port()
        console = self.qev_uart("send", "1", "x", stdin_from_null=True)
        self.assertEqual(console.finish(), 1)
        self.assertRegex(console.errors().decode(),
                         r"^qev-uart: Failed to set console mode for stdin\. \(GetLastError\(\) = 0x[0-9a-f]+\)\n$")
        self.assertEqual(line.peer_receive(1, timeout=0.5), b"")


if __name__ == "__main__":
    unittest.main()
