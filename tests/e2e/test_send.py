"""qev-uart send: text from the command line reaches the peer, byte for byte."""

import os
import random
import termios
import unittest

from console import Console
from e2e_case import OPEN_DONE, E2ECase
from private_system import fresh_tree


NOBODY = 65534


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

    def settings_while_open(self, line, *settings):
        """The line's modes and speed while a recv holds the port open with `settings`: once
        it lets go, the line is as it was found."""
        console = self.qev_uart("recv", "1", "--count", "1", *settings)
        self.assert_waits_for(console, OPEN_DONE)
        modes, speed = termios.tcgetattr(line.device_slave_fd()), line.device_speed()
        line.peer_send(b".")
        self.assertEqual(console.finish(), 0, console.errors())
        return modes, speed

    def test_the_settings_given_reach_the_line(self):
        # A pseudo-terminal keeps 8 data bits and no parity whatever it is told, so the line
        # shows the baud rate and the stop bits.
        line = self.one_usb_port()
        console = self.qev_uart("send", "1", "x", "--baud", "19200", "--stop", "2")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(1), b"x")
        self.assertIn(b"ParamMask.BaudSet 1 :: Dcb.BaudRate : 19200\n", console.output())
        self.assertNotIn(b"failed", console.output())
        modes, speed = self.settings_while_open(line, "--baud", "19200", "--stop", "2")
        self.assertEqual(speed, 19200)
        self.assertTrue(modes[2] & termios.CSTOPB)

    def leave_the_line_set_up_by_another_program(self, line):
        """9600 baud, two stop bits, XON/XOFF and RTS/CTS: what an earlier program may leave."""
        modes = termios.tcgetattr(line.device_slave_fd())
        modes[2] |= termios.CSTOPB | termios.CRTSCTS
        modes[0] |= termios.IXON | termios.IXOFF
        modes[4] = modes[5] = termios.B9600
        termios.tcsetattr(line.device_slave_fd(), termios.TCSANOW, modes)

    def test_without_keep_the_line_starts_at_115200_8n1_without_flow_control(self):
        line = self.one_usb_port()
        self.leave_the_line_set_up_by_another_program(line)
        console = self.qev_uart("send", "1", "x")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(1), b"x")
        self.assertIn(b"Dcb.BaudRate : 115200\n", console.output())
        during, speed = self.settings_while_open(line)
        self.assertEqual(speed, 115200)
        self.assertEqual(during[2] & (termios.CSTOPB | termios.CRTSCTS), 0)
        self.assertEqual(during[0] & (termios.IXON | termios.IXOFF), 0)

    def test_with_keep_settings_not_given_keep_the_lines_values(self):
        line = self.one_usb_port()
        self.leave_the_line_set_up_by_another_program(line)
        during, speed = self.settings_while_open(line, "--keep", "--baud", "38400")
        self.assertEqual(speed, 38400)
        self.assertEqual(during[2] & (termios.CSTOPB | termios.CRTSCTS), termios.CSTOPB | termios.CRTSCTS)
        self.assertEqual(during[0] & (termios.IXON | termios.IXOFF), termios.IXON | termios.IXOFF)

    def test_rts_alone_over_rtscts_left_on_is_refused_saying_why(self):
        line = self.one_usb_port()
        self.leave_the_line_set_up_by_another_program(line)
        console = self.qev_uart("send", "1", "x", "--keep", "--rts", "on")
        self.assertEqual(console.finish(), 1)
        self.assertIn(b": it does not take --rts on (a port left with RTS/CTS on takes --rts only with --rtscts off); "
                      b"nothing was sent\n", console.errors())
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"")

    def test_rtscts_off_with_rts_on_clears_the_flow_control_left_on(self):
        line = self.one_usb_port()
        self.leave_the_line_set_up_by_another_program(line)
        console = self.qev_uart("send", "1", "x", "--keep", "--rtscts", "off", "--rts", "on")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(1), b"x")
        during, _ = self.settings_while_open(line, "--keep", "--rtscts", "off", "--rts", "on")
        self.assertFalse(during[2] & termios.CRTSCTS)

    def test_every_command_leaves_the_line_as_it_found_it(self):
        # A line another program set up as a terminal (canonical, echoing, 9600 baud, XON/XOFF),
        # as a fresh tty is; the library makes it raw while it has it.
        def run_send(line):
            return self.qev_uart("send", "1", "x", "--baud", "57600")

        def run_recv(line):
            console = self.qev_uart("recv", "1", "--count", "1")
            self.assert_waits_for(console, OPEN_DONE)
            line.peer_send(b"y")
            return console

        def run_term(line):
            console = self.qev_uart("term", "1", "--stop", "2")
            self.assert_waits_for(console, b"Ctrl-] quits", stream="errors")
            console.type(b"\x1d")
            return console

        def run_refused(line):
            return self.qev_uart("send", "1", "x", "--data", "7")

        for run, status in ((run_send, 0), (run_recv, 0), (run_term, 0), (run_refused, 1)):
            with self.subTest(command=run.__name__):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                found = termios.tcgetattr(line.device_slave_fd())
                found[0] |= termios.ICRNL | termios.IXON
                found[1] |= termios.OPOST | termios.ONLCR
                found[3] |= termios.ICANON | termios.ECHO | termios.ISIG
                found[4] = found[5] = termios.B9600
                termios.tcsetattr(line.device_slave_fd(), termios.TCSANOW, found)
                found = termios.tcgetattr(line.device_slave_fd())
                console = run(line)
                self.assertEqual(console.finish(), status, console.errors())
                self.assertEqual(termios.tcgetattr(line.device_slave_fd()), found)

    def test_a_port_goes_by_number_path_name_or_any_path_that_leads_to_it(self):
        # A link such as the ones under /dev/serial/by-id, made where the test may write.
        by_id = os.path.join(self.scratch(), "usb-FTDI_FT231X_DN05ABCD-if00-port0")
        os.symlink("/dev/ttyUSB0", by_id)
        for port in ("1", "/dev/ttyUSB0", "ttyUSB0", "/dev/../dev/ttyUSB0", by_id):
            with self.subTest(port=port):
                self.tree = fresh_tree()
                line = self.one_usb_port()
                console = self.qev_uart("send", port, "by " + port)
                self.assertEqual(console.finish(), 0, console.errors())
                self.assertEqual(line.peer_receive(len(port) + 3), ("by " + port).encode())
                self.assertEqual(console.output().count(b"Opening port"), 1, "the listing is not shown")

    def test_a_number_whose_port_moved_since_the_listing_is_refused(self):
        # Where the listing is kept: the state directory the XDG rules name, also in a root
        # shell, su or cron, which have no runtime directory.
        for kept_in in ("XDG_STATE_HOME", "HOME"):
            with self.subTest(kept_in=kept_in):
                self.tree = self.tree_again()
                home = self.scratch()
                self.environment(XDG_RUNTIME_DIR=None, HOME=home,
                                 XDG_STATE_HOME=home if kept_in == "XDG_STATE_HOME" else None)
                lines = [self.new_line() for _ in range(3)]
                for i, line in enumerate(lines):
                    self.tree.add_usb_serial("ttyUSB%d" % i, line.device_path, port="1-%d" % (i + 1))
                listing = self.qev_uart("list")
                self.assertEqual(listing.finish(), 0, listing.errors())
                kept = os.path.join(home, "qev-uart" if kept_in == "XDG_STATE_HOME" else ".local/state/qev-uart")
                self.assertEqual(os.stat(kept).st_mode & 0o777, 0o700)
                # ttyUSB1 is unplugged: port 2 is now ttyUSB2.
                tree = fresh_tree()
                for i in (0, 2):
                    tree.add_usb_serial("ttyUSB%d" % i, lines[i].device_path, port="1-%d" % (i + 1))
                console = self.qev_uart("send", "2", "lost")
                self.assertEqual(console.finish(), 1)
                self.assertEqual(console.errors(),
                                 b"qev-uart: port 2 is /dev/ttyUSB2 now, not /dev/ttyUSB1 as 'qev-uart list' showed: "
                                 b"give its path or name, or list the ports again; nothing was sent\n")
                self.assertEqual(lines[2].peer_receive(1, timeout=0.3), b"")
                # Once listed again, the number is the new one's.
                self.assertEqual(self.qev_uart("list").finish(), 0)
                console = self.qev_uart("send", "2", "now")
                self.assertEqual(console.finish(), 0, console.errors())
                self.assertEqual(lines[2].peer_receive(3), b"now")

    def test_without_a_place_of_ones_own_for_the_listing_a_number_is_refused_and_a_name_is_not(self):
        def home_of_another():
            home = self.scratch()
            os.chown(home, NOBODY, NOBODY)
            return {"HOME": home, "XDG_STATE_HOME": None}

        def link_of_another():
            # ~/.local/state is another user's link, to a directory of this one's.
            home, elsewhere = self.scratch(), self.scratch()
            os.mkdir(os.path.join(home, ".local"))
            os.symlink(elsewhere, os.path.join(home, ".local", "state"))
            os.lchown(os.path.join(home, ".local", "state"), NOBODY, NOBODY)
            self.addCleanup(lambda: self.assertEqual(os.listdir(elsewhere), [], "the link was followed"))
            return {"HOME": home, "XDG_STATE_HOME": None}

        def open_to_all():
            state = self.scratch()
            os.chmod(state, 0o777)
            return {"XDG_STATE_HOME": state}

        for setup in (home_of_another, link_of_another, open_to_all):
            with self.subTest(setup=setup.__name__):
                self.tree = self.tree_again()
                self.environment(XDG_RUNTIME_DIR=None, **setup())
                line = self.one_usb_port()
                self.assertEqual(self.qev_uart("list").finish(), 0)
                console = self.qev_uart("send", "1", "x")
                self.assertEqual(console.finish(), 1)
                self.assertEqual(console.errors(),
                                 b"qev-uart: port 1 cannot be checked against what 'qev-uart list' showed: there is "
                                 b"no place of your own to keep the listing in ($XDG_STATE_HOME/qev-uart, or "
                                 b"~/.local/state/qev-uart); give its path or name; nothing was sent\n")
                self.assertEqual(line.peer_receive(1, timeout=0.3), b"")
                console = self.qev_uart("send", "ttyUSB0", "y")
                self.assertEqual(console.finish(), 0, console.errors())
                self.assertEqual(line.peer_receive(1), b"y")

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

    def test_the_progress_line_tells_a_stall_and_an_error_starts_a_line_of_its_own(self):
        line = self.one_usb_port()
        size = 400000  # far more than the pseudo-terminals hold while the peer reads nothing
        console = Console(["sh", "-c", 'exec "$0" send 1 --file "$1" 2>&1', self.program, self.big_file(size)])
        self.addCleanup(console.close)
        self.assert_waits_for(console, b"bytes sent")
        self.assert_waits_for(console, b"s without a byte taken", timeout=15)
        line.hang_up()
        self.assertEqual(console.finish(), 1, console.output())
        self.assertRegex(console.output(), rb"(^|\n)qev-uart: [^\r]*$")

    def big_file(self, size):
        path = os.path.join(self.scratch(), "big")
        with open(path, "wb") as f:
            f.write(b"p" * size)
        return path


if __name__ == "__main__":
    unittest.main()
