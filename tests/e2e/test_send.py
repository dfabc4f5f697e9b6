"""qev-uart send: text from the command line reaches the peer, byte for byte."""

import termios
import unittest

from console import Console
from e2e_case import E2ECase


class SendTest(E2ECase):
    def test_delivers_the_text_and_restores_the_terminal(self):
        line = self.one_usb_port()
        text = "hello, w\u00f6rld \u20ac \U0001F600"
        console = self.qev_uart("send", "1", text)
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(len(text.encode())), text.encode())
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"", "nothing is added to the text")
        self.assertIn(b"Opening port '/dev/ttyUSB0'\n", console.output())
        self.assertEqual(console.errors(), b"")
        # Every write switches the terminal to key-by-key input without echo.
        self.assert_modes_restored(console)

    def test_a_background_job_is_not_stopped_for_restoring_the_terminal(self):
        # With job control, a job started with & is not in the terminal's foreground group.
        line = self.one_usb_port()
        console = Console(["sh", "-c", 'set -m; "$0" send 1 bg & wait $!; echo "status=$?"', self.program])
        self.addCleanup(console.close)
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertIn(b"status=0\n", console.output())
        self.assertEqual(line.peer_receive(2), b"bg")
        self.assert_modes_restored(console)

    def test_a_long_text_goes_out_whole_in_several_writes(self):
        line = self.one_usb_port()
        text = ("0123456789abcdefghi\u00e9" * 150)[:2900]  # past 1023 units, and past 1024 bytes a write
        console = self.qev_uart("send", "1", text)
        self.assertEqual(console.finish(), 0, console.errors())
        expected = text.encode()
        self.assertEqual(line.peer_receive(len(expected)), expected)
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"")

    def test_the_settings_given_reach_the_line(self):
        # A pseudo-terminal keeps 8 data bits and no parity whatever it is told, so the line
        # shows the baud rate and the stop bits.
        line = self.one_usb_port()
        console = self.qev_uart("send", "1", "x", "--baud", "19200", "--stop", "2")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(1), b"x")
        self.assertIn(b"ParamMask.BaudSet 1 :: Dcb.BaudRate : 19200\n", console.output())
        self.assertNotIn(b"failed", console.output())
        self.assertEqual(line.device_speed(), 19200)
        self.assertTrue(termios.tcgetattr(line.device_slave_fd())[2] & termios.CSTOPB)

    def test_settings_not_given_keep_the_lines_values(self):
        # Two stop bits and XON/XOFF, which a record with every mask bit set would undo.
        line = self.one_usb_port()
        before = termios.tcgetattr(line.device_slave_fd())
        before[2] |= termios.CSTOPB
        before[0] |= termios.IXON | termios.IXOFF
        termios.tcsetattr(line.device_slave_fd(), termios.TCSANOW, before)
        console = self.qev_uart("send", "1", "x", "--baud", "38400")
        self.assertEqual(console.finish(), 0, console.errors())
        after = termios.tcgetattr(line.device_slave_fd())
        self.assertEqual(line.device_speed(), 38400)
        self.assertTrue(after[2] & termios.CSTOPB)
        self.assertEqual(after[0] & (termios.IXON | termios.IXOFF), termios.IXON | termios.IXOFF)


if __name__ == "__main__":
    unittest.main()
