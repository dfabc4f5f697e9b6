"""qev-uart recv: what the peer sends comes out, as text or as hexadecimal."""

import os
import re
import subprocess
import termios
import time
import unittest

from e2e_case import OPEN_DONE, E2ECase
from private_system import fresh_tree


class Recv(E2ECase):
    def test_prints_the_bytes_as_text_and_stops_at_the_count(self):
        line = self.one_usb_port()
        console = self.qev_uart("recv", "1", "--count", "5")
        self.assert_waits_for(console, OPEN_DONE)
        line.peer_send(b"hello world")
        self.assertEqual(console.finish(), 0, console.errors())
        output = console.output()
        self.assertTrue(output.endswith(b"\nhello"), output)

    def test_prints_the_bytes_as_hex_over_several_reads(self):
        line = self.one_usb_port()
        console = self.qev_uart("recv", "1", "--count", "20", "--hex")
        self.assert_waits_for(console, OPEN_DONE)
        line.peer_send(bytes(range(0, 12)))
        self.assert_waits_for(console, b" 0b")
        line.peer_send(bytes(range(12, 20)) + b"\xff")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertTrue(console.output().endswith(
            b"\n00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n10 11 12 13\n"), console.output())

    def test_ctrl_c_closes_the_port_ends_it_and_restores_the_terminal(self):
        line = self.one_usb_port()

        # Output processing off, so that the library's switching it on is seen to be undone.
        def raw_output(modes):
            modes[1] &= ~termios.OPOST

        console = self.qev_uart("recv", "1", prepare_modes=raw_output)
        self.assert_waits_for(console, OPEN_DONE)
        line.peer_send(b"first")
        self.assert_waits_for(console, b"first")
        console.type(b"\x03")
        self.assertEqual(console.finish(), 130, console.errors())
        self.assertEqual(console.errors(), b"")
        self.assert_modes_restored(console)
        # The port was given back: the next program may have it.
        sender = self.qev_uart("send", "1", "again")
        self.assertEqual(sender.finish(), 0, sender.output())
        self.assertEqual(line.peer_receive(5), b"again")

    def test_timestamps_start_each_line_in_the_output_and_the_log(self):
        line = self.one_usb_port()
        scratch = self.scratch()
        path, log = os.path.join(scratch, "received"), os.path.join(scratch, "log")
        with open(path, "wb") as out:
            console = self.qev_uart("recv", "1", "--timestamp", "--count", "8", "--log", log, stdout=out)
        self.assert_waits_for(console, OPEN_DONE, stream="errors")
        line.peer_send(b"ab\ncd\n")
        time.sleep(1.5)
        line.peer_send(b"e\n")
        self.assertEqual(console.finish(), 0, console.errors())
        stamp = rb"\[\d\d:\d\d:\d\d\.\d{3}\] "
        for name in (path, log):
            with open(name, "rb") as f:
                self.assertRegex(f.read(), re.compile(b"^" + stamp + b"ab\n" + stamp + b"cd\n" + stamp + b"e\n$"))

    def test_wait_for_a_number_names_what_it_waits_for(self):
        # Without a listing kept, whatever port comes to the place; with one, the port it showed.
        for listed in (False, True):
            with self.subTest(listed=listed):
                self.tree = self.tree_again()
                lines = [self.new_line() for _ in range(3)]

                def plugged(count):
                    tree = fresh_tree()
                    for i in range(count):
                        tree.add_usb_serial("ttyUSB%d" % i, lines[i].device_path, port="1-%d" % (i + 1))

                if listed:
                    plugged(3)
                    self.assertEqual(self.qev_uart("list").finish(), 0)
                plugged(2)
                console = self.qev_uart("recv", "3", "--wait", "--count", "4")
                awaited = (b"port 3 (/dev/ttyUSB2, as 'qev-uart list' showed it) to appear" if listed
                           else b"port 3 to appear: the listing shows 2 ports now")
                self.assert_waits_for(console, b"qev-uart: waiting for " + awaited + b" (Ctrl-C gives up)\n",
                                      stream="errors")
                plugged(3)
                self.assert_waits_for(console, b"Opening port '/dev/ttyUSB2'")
                self.assert_waits_for(console, OPEN_DONE)
                time.sleep(0.2)
                lines[2].peer_send(b"came")
                self.assertEqual(console.finish(), 0, console.errors())
                self.assertTrue(console.output().endswith(b"came"), console.output())

    def test_redirected_output_holds_the_received_bytes_only(self):
        data = bytes(range(256)) * 4  # every byte value, LF and CR unchanged
        line = self.one_usb_port()
        path = os.path.join(self.scratch(), "received")
        with open(path, "wb") as out:
            console = self.qev_uart("recv", "1", "--count", str(len(data)), stdout=out)
        self.assert_waits_for(console, OPEN_DONE, stream="errors")
        line.peer_send(data)
        self.assertEqual(console.finish(), 0, console.errors())
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assert_modes_restored(console)

    def test_every_byte_value_comes_through_a_port_left_with_xon_xoff_on(self):
        line = self.one_usb_port()
        modes = termios.tcgetattr(line.device_slave_fd())
        modes[0] |= termios.IXON | termios.IXOFF
        termios.tcsetattr(line.device_slave_fd(), termios.TCSANOW, modes)
        path = os.path.join(self.scratch(), "received")
        with open(path, "wb") as out:
            console = self.qev_uart("recv", "1", "--count", "256", stdout=out)
        self.assert_waits_for(console, OPEN_DONE, stream="errors")
        line.peer_send(bytes(range(256)))
        self.assertEqual(console.finish(), 0, console.errors())
        with open(path, "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)))

    def test_the_session_log_gets_the_received_bytes_appended_as_they_come(self):
        line = self.one_usb_port()
        path = os.path.join(self.scratch(), "session.log")
        with open(path, "wb") as f:
            f.write(b"earlier\n")
        console = self.qev_uart("recv", "1", "--log", path)
        self.assert_waits_for(console, OPEN_DONE)
        line.peer_send(b"\x00\x11\x13\xff one")
        self.assert_waits_for(console, b" one")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"earlier\n\x00\x11\x13\xff one", "written before the end")
        console.type(b"\x03")
        self.assertEqual(console.finish(), 130, console.errors())

    def test_a_session_log_that_cannot_be_written_is_said_before_the_port_is_opened(self):
        self.one_usb_port()
        console = self.qev_uart("recv", "1", "--log", os.path.join(self.scratch(), "no", "such", "dir"))
        self.assertEqual(console.finish(), 1)
        self.assertIn(b"qev-uart: cannot write the session log '", console.errors())
        self.assertEqual(console.output(), b"", "no port is opened")

    def test_output_into_a_pipe_reaches_the_command(self):
        line = self.one_usb_port()
        counter = subprocess.Popen(["wc", "-c"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(counter.wait, 5)
        console = self.qev_uart("recv", "1", "--count", "6", "--hex", stdout=counter.stdin)
        counter.stdin.close()
        self.assert_waits_for(console, OPEN_DONE, stream="errors")
        line.peer_send(b"\x00\x01\x02\x03\x04\x05")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(counter.stdout.read().strip(), b"18")  # "00 01 02 03 04 05\n"
        counter.stdout.close()


if __name__ == "__main__":
    unittest.main()
