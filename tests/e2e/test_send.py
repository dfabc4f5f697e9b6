"""qev-uart send: text from the command line reaches the peer, byte for byte."""

import os
import random
import termios
import unittest

from console import Console
from e2e_case import E2ECase


class Send(E2ECase):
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

    def test_a_port_goes_by_number_path_or_name(self):
        for port in ("1", "/dev/ttyUSB0", "ttyUSB0"):
            with self.subTest(port=port):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                console = self.qev_uart("send", port, "by " + port)
                self.assertEqual(console.finish(), 0, console.errors())
                self.assertEqual(line.peer_receive(len(port) + 3), ("by " + port).encode())
                self.assertEqual(console.output().count(b"Opening port"), 1, "the listing is not shown")

    def test_a_file_of_64_kib_goes_out_byte_for_byte_quietly(self):
        line = self.one_usb_port()
        rng = random.Random(14)
        pieces = ["abc", "\u00e9", "\u20ac", "\U0001F600", "\n", "\r\n", "\x00", "\t"]
        text = "".join(rng.choice(pieces) for _ in range(40000)).encode()[:65536]
        text = text.decode("utf-8", errors="ignore").encode()  # whole characters only
        path = os.path.join(self.scratch(), "text")
        with open(path, "wb") as f:
            f.write(text)
        console = self.qev_uart("send", "ttyUSB0", "--file", path, "--quiet")
        received = line.peer_receive(len(text), timeout=30)
        self.assertEqual(console.finish(30), 0, console.errors())
        self.assertEqual(received, text)
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"")
        self.assertEqual(console.output(), b"", "--quiet hides the library's lines")

    def test_standard_input_from_a_pipe_is_sent_and_the_library_gets_a_terminal_of_its_own(self):
        line = self.one_usb_port()
        text = ("from a pipe \u00e9 " * 200).encode()
        read_end, write_end = os.pipe()
        os.write(write_end, text)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as stdin:
            console = self.qev_uart("send", "1", "-", stdin=stdin)
        self.assertEqual(line.peer_receive(len(text)), text)
        self.assertEqual(console.finish(), 0, console.errors())

    def test_a_long_send_shows_its_progress_when_standard_error_is_a_terminal(self):
        # Standard error the terminal too, as in a shell.
        line = self.one_usb_port()
        console = Console(["sh", "-c", 'exec "$0" send 1 --file "$1" 2>&1', self.program, self.big_file(5000)])
        self.addCleanup(console.close)
        self.assertEqual(line.peer_receive(5000), b"p" * 5000)
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertIn(b"5000 of 5000 bytes sent, ", console.output())

    def big_file(self, size):
        path = os.path.join(self.scratch(), "big")
        with open(path, "wb") as f:
            f.write(b"p" * size)
        return path


if __name__ == "__main__":
    unittest.main()
