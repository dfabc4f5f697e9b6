"""qev-uart term: an interactive session with the peer, ended by Ctrl-]."""

import os
import signal
import termios
import time
import unittest

from e2e_case import OPEN_DONE, E2ECase
from private_system import fresh_tree

READY = b"Ctrl-] quits"


class Term(E2ECase):
    def test_a_session_exchanges_keys_and_lines_and_quits_cleanly(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")

        console.type(b"hi")
        self.assertEqual(line.peer_receive(2), b"hi")
        line.peer_send(b"line from the peer\n")
        self.assert_waits_for(console, b"line from the peer\n")
        self.assertNotIn(b"hi", console.output(), "keys are sent, not echoed")

        console.type(b"reply\r")
        self.assertEqual(line.peer_receive(6), b"reply\r")
        # One character whose bytes come in two reads goes out whole.
        console.type(b"\xc3")
        time.sleep(0.3)
        console.type(b"\xa9")
        self.assertEqual(line.peer_receive(2), "\u00e9".encode())

        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(1, timeout=0.5), b"", "Ctrl-] is not sent")
        self.assert_modes_restored(console)

    def test_ctrl_c_ctrl_backslash_and_ctrl_z_go_to_the_device_and_a_signal_from_outside_interrupts(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        # Right after a write too, which sets the terminal's signal keys on again.
        console.type(b"a")
        console.type(b"\x03\x1c\x1a\x13\x11")
        self.assertEqual(line.peer_receive(6), b"a\x03\x1c\x1a\x13\x11")
        console.type(b"k")
        self.assertEqual(line.peer_receive(1), b"k", "the session goes on")
        console.process.send_signal(signal.SIGINT)
        self.assertEqual(console.finish(), 130, console.errors())
        self.assert_modes_restored(console)

    def test_termination_and_hang_up_restore_the_terminal_and_exit_as_the_shell_tells_them(self):
        for command in ("term", "recv"):
            for sent, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129)):
                with self.subTest(command=command, signal=sent):
                    self.tree = self.tree_again()
                    self.one_usb_port()
                    console = self.qev_uart(command, "1")
                    self.assert_waits_for(console, b"Dcb.BaudRate")
                    time.sleep(0.2)
                    console.process.send_signal(sent)
                    self.assertEqual(console.finish(), status, console.errors())
                    self.assert_modes_restored(console)

    def test_with_wait_a_port_is_waited_for_and_opened_again_after_an_unplug(self):
        for command in ("recv", "term"):
            with self.subTest(command=command):
                self.tree = self.tree_again()
                console = self.qev_uart(command, "ttyUSB0", "--wait")
                self.assert_waits_for(console, b"qev-uart: waiting for ttyUSB0 to appear (Ctrl-C gives up)\n",
                                      stream="errors")
                line = self.one_usb_port()
                self.assert_waits_for(console, b"Dcb.BaudRate")
                line.peer_send(b"first")
                self.assert_waits_for(console, b"first")
                # Unplugged: the line hangs up and its node goes; then another adapter comes.
                line.hang_up()
                self.assert_waits_for(console, b"qev-uart: port 1 (/dev/ttyUSB0) was disconnected; waiting for it "
                                      b"to come back (Ctrl-C gives up)\n", stream="errors")
                self.assertTrue(console.output().endswith(b"first\n"), "the status line starts a line of its own")
                tree = fresh_tree()
                time.sleep(0.6)
                again = self.new_line()
                tree.add_usb_serial("ttyUSB0", again.device_path)
                self.assert_waits_for(console, b"qev-uart: reconnected to port 1 (/dev/ttyUSB0)\n", stream="errors")
                self.assertEqual(console.errors().count(b"to appear"), 1, "one line says why it waits")
                again.peer_send(b"second")
                self.assert_waits_for(console, b"second")
                if command == "term":
                    console.type(b"k")
                    self.assertEqual(again.peer_receive(1), b"k")
                    console.type(b"\x1d")
                    self.assertEqual(console.finish(), 0, console.errors())
                else:
                    console.type(b"\x03")
                    self.assertEqual(console.finish(), 130, console.errors())
                self.assert_modes_restored(console)

    def test_with_wait_the_port_named_is_opened_whatever_else_was_listed_meanwhile(self):
        # While it waits, every try lists the ports, and the library keeps every listing: the
        # port that comes must be the one named, not the one at its place in the latest listing.
        for command in ("recv", "term"):
            for by_link in (False, True):
                with self.subTest(command=command, by_link=by_link):
                    self.tree = self.tree_again()
                    other = self.new_line()
                    self.tree.add_cdc_acm("ttyACM0", other.device_path)
                    port = "ttyUSB0"
                    if by_link:
                        port = os.path.join(self.scratch(), "usb-FTDI_FT231X_DN05ABCD-if00-port0")
                        os.symlink("/dev/ttyUSB0", port)
                    console = self.qev_uart(command, port, "--wait")
                    self.assert_waits_for(console, b"to appear (Ctrl-C gives up)\n", stream="errors")
                    time.sleep(1.2)  # a few tries, each a listing
                    line = self.one_usb_port()
                    self.assert_waits_for(console, b"Opening port '/dev/ttyUSB0'")
                    self.assert_waits_for(console, b"Dcb.BaudRate")
                    line.peer_send(b"from usb")
                    self.assert_waits_for(console, b"from usb")
                    if command == "term":
                        self.assert_waits_for(console, b"connected to port 2 (/dev/ttyUSB0)", stream="errors")
                        console.type(b"k")
                        self.assertEqual(line.peer_receive(1), b"k")
                    self.assertEqual(other.peer_receive(1, timeout=0.5), b"", "the other port was written to")
                    console.type(b"\x1d" if command == "term" else b"\x03")
                    self.assertEqual(console.finish(), 0 if command == "term" else 130, console.errors())

    def test_in_term_ctrl_c_gives_up_the_wait_for_a_port_that_went(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1", "--wait")
        self.assert_waits_for(console, READY, stream="errors")
        line.hang_up()
        self.assert_waits_for(console, b"waiting for it to come back (Ctrl-C gives up)", stream="errors")
        console.type(b"\x03")
        self.assertEqual(console.finish(), 130, console.errors())
        self.assert_modes_restored(console)

    def test_the_session_log_holds_what_came_and_with_log_sent_what_went(self):
        for options, logged in (([], b"from peer"), (["--log-sent"], b"from peer" b"typed")):
            with self.subTest(options=options):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                path = os.path.join(self.scratch(), "session.log")
                console = self.qev_uart("term", "1", "--log", path, *options)
                self.assert_waits_for(console, READY, stream="errors")
                line.peer_send(b"from peer")
                self.assert_waits_for(console, b"from peer")
                console.type(b"typed")
                self.assertEqual(line.peer_receive(5), b"typed")
                console.type(b"\x1d")
                self.assertEqual(console.finish(), 0, console.errors())
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), logged)

    def test_the_menu_toggles_the_hex_view_and_the_local_echo(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x14x")
        self.assert_waits_for(console, b"received bytes show as hexadecimal", stream="errors")
        line.peer_send(b"\x00A\x1b")
        self.assert_waits_for(console, b"00 41 1b")
        console.type(b"\x14x")
        self.assert_waits_for(console, b"received bytes show as text", stream="errors")
        line.peer_send(b"plain")
        self.assert_waits_for(console, b"00 41 1b\nplain")
        console.type(b"\x14" b"e")
        self.assert_waits_for(console, b"what is sent is shown", stream="errors")
        console.type(b"seen")
        self.assertEqual(line.peer_receive(4), b"seen")
        # The status line ended the line that "plain" left open.
        self.assert_waits_for(console, b"plain\nseen")
        console.type(b"\x14h")
        for key in (b"  v ", b"  f ", b"  s ", b"  g d ", b"  p d ", b"  x ", b"  e ", b"  t ", b"  q ", b"  h ",
                    b"Ctrl-T  send Ctrl-T", b"A break cannot be sent"):
            self.assert_waits_for(console, key, stream="errors")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())

    def test_the_menu_changes_the_line_settings_and_opens_the_port_again(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1", "--baud", "57600")
        self.assert_waits_for(console, READY, stream="errors")
        self.assertEqual(line.device_speed(), 57600)
        console.type(b"\x14s")
        self.assert_waits_for(console, b"line settings (as on the command line", stream="errors")
        console.type(b"--baud 9600 --stop 2\r")
        self.assert_waits_for(console, b"Dcb.BaudRate : 9600\n")
        self.assertEqual(line.device_speed(), 9600)
        self.assertTrue(termios.tcgetattr(line.device_slave_fd())[2] & termios.CSTOPB)
        console.type(b"after")
        self.assertEqual(line.peer_receive(5), b"after")
        # Refused: the port is opened again as it was, and the session goes on.
        console.type(b"\x14s")
        time.sleep(0.2)
        console.type(b"--data 7\r")
        self.assert_waits_for(console, b"it does not take --data 7", stream="errors")
        self.assert_waits_for(console, b"qev-uart: the session goes on with the settings it had\n", stream="errors")
        console.type(b"still")
        self.assertEqual(line.peer_receive(5), b"still")
        self.assertEqual(line.device_speed(), 9600)
        # A line that is no setting changes nothing.
        console.type(b"\x14s")
        time.sleep(0.2)
        console.type(b"--speed 1\r")
        self.assert_waits_for(console, b"'--speed' is not a line setting; the settings stay as they are",
                              stream="errors")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())

    def test_with_quiet_the_menu_still_says_what_the_settings_are_now(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1", "-q", "--baud", "57600")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x14s")
        self.assert_waits_for(console, b"line settings (as on the command line", stream="errors")
        console.type(b"--baud 9600 --stop 2\r")
        self.assert_waits_for(console, b"qev-uart: the line settings are now --baud 9600 --stop 2, over 115200 8N1 "
                              b"without flow control\n", stream="errors")
        self.assertEqual(line.device_speed(), 9600)
        self.assertNotIn(OPEN_DONE, console.output(), "-q leaves the library's lines out")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())

    def test_the_menu_sets_dtr_and_rts_by_opening_the_port_again_and_says_when_the_port_refuses(self):
        # A pseudo-terminal has no modem lines, so it refuses every level: the guest's real
        # drivers show the levels set.
        for keys, refused in ((b"\x14gd", b"--dtr off"), (b"\x14pr", b"--rts off")):
            with self.subTest(keys=keys):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                console = self.qev_uart("term", "1")
                self.assert_waits_for(console, READY, stream="errors")
                console.type(keys)
                self.assert_waits_for(console, b"it does not take " + refused, stream="errors")
                self.assert_waits_for(console, b"qev-uart: the session goes on with the settings it had\n",
                                      stream="errors")
                self.assertNotIn(b" is on (high)", console.errors())
                console.type(b"k")
                self.assertEqual(line.peer_receive(1), b"k", "the session goes on")
                self.assertEqual(console.output().count(b"Opening port"), 2, "opened again as it was")
                console.type(b"\x1d")
                self.assertEqual(console.finish(), 0, console.errors())

    def test_rts_under_hardware_flow_control_is_not_set_by_hand(self):
        self.one_usb_port()
        console = self.qev_uart("term", "1", "--rtscts", "on")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x14gr")
        self.assert_waits_for(console, b"RTS is the RTS/CTS flow control's (--rtscts on) and cannot be set by hand",
                              stream="errors")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(console.output().count(b"Opening port"), 1)

    def test_ctrl_right_bracket_and_ctrl_t_q_quit_after_sending_what_was_typed_before(self):
        for keys in (b"ab\x1d", b"ab\x14q"):
            with self.subTest(keys=keys):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                console = self.qev_uart("term", "1")
                self.assert_waits_for(console, READY, stream="errors")
                console.type(keys)
                self.assertEqual(console.finish(), 0, console.errors())
                self.assertEqual(line.peer_receive(3, timeout=1), b"ab")
                self.assert_modes_restored(console)

    def test_the_file_prompt_is_cancelled_by_ctrl_c_and_keeps_escape_sequences_out(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x14f")
        self.assert_waits_for(console, b"file to send: ", stream="errors")
        console.type(b"abc\x03")
        self.assert_waits_for(console, b"no file sent", stream="errors")
        console.type(b"k")
        self.assertEqual(line.peer_receive(1), b"k", "the session goes on")
        # An arrow key in the name is no part of it, and never printed raw.
        console.type(b"\x14f")
        time.sleep(0.2)
        console.type(b"/nowhere\x1b[D\x1b[C\r")
        self.assert_waits_for(console, b"'/nowhere'", stream="errors")
        self.assertNotIn(b"\x1b", console.errors())
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())

    # (options, keys typed, what the peer gets, what the terminal shows of the keys)
    # Enter is CR, as the terminal gives it; Ctrl-J is LF, whatever --eol says.
    TYPING = [
        ([], b"a\rb\n", b"a\rb\n", None),
        (["--eol", "cr"], b"a\r", b"a\r", None),
        (["--eol", "crlf"], b"a\rb\rc\n", b"a\r\nb\r\nc\n", None),
        (["--eol", "lf"], b"a\rb\n", b"a\nb\n", None),
        (["--echo", "--eol", "crlf"], b"seen\r", b"seen\r\n", b"seen\n"),
    ]

    def test_what_enter_sends_and_what_is_echoed(self):
        for options, keys, sent, shown in self.TYPING:
            with self.subTest(options=options):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                console = self.qev_uart("term", "1", *options)
                self.assert_waits_for(console, READY, stream="errors")
                # The library's lines come on another stream, and may come after.
                self.assert_waits_for(console, OPEN_DONE)
                time.sleep(0.1)
                before = console.output()
                console.type(keys)
                self.assertEqual(line.peer_receive(len(sent)), sent)
                if shown is not None:
                    self.assert_waits_for(console, before + shown)
                else:
                    time.sleep(0.2)
                    self.assertEqual(console.output(), before, "keys are not echoed")
                console.type(b"\x1d")
                self.assertEqual(console.finish(), 0, console.errors())

    def wait_for_modes(self, console, check, what):
        deadline = time.monotonic() + 10
        while not check(console.modes_now()) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(check(console.modes_now()), what)

    def test_the_menu_key_sends_the_next_key_as_it_is_even_the_quit_key(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x14v")
        self.assert_waits_for(console, b"the next key goes out as it is", stream="errors")
        console.type(b"\x1d")
        self.assertEqual(line.peer_receive(1), b"\x1d")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assert_modes_restored(console)

    def test_the_menu_sends_a_file(self):
        line = self.one_usb_port()
        path = os.path.join(self.scratch(), "note")
        with open(path, "wb") as f:
            f.write(b"file \xc3\xa9\n")
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x14" b"f")
        self.assert_waits_for(console, b"file to send: ", stream="errors")
        console.type(path.encode() + b"\r")
        self.assertEqual(line.peer_receive(8), b"file \xc3\xa9\n")
        self.assert_waits_for(console, b"sent 8 bytes", stream="errors")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())

    def test_after_a_stop_and_a_continue_keys_are_taken_one_by_one_again(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        keys = console.modes_now()
        console.process.send_signal(signal.SIGSTOP)
        # What a shell does to its terminal once the job has stopped.
        cooked = list(keys)
        cooked[3] |= termios.ICANON | termios.ECHO
        termios.tcsetattr(console.terminal_fd(), termios.TCSANOW, cooked)
        console.process.send_signal(signal.SIGCONT)
        self.wait_for_modes(console, lambda m: m[3] == keys[3], "the key mode did not come back")
        before = console.output()
        console.type(b"k")
        self.assertEqual(line.peer_receive(1), b"k")
        time.sleep(0.3)
        self.assertEqual(console.output(), before, "keys are not echoed")
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assert_modes_restored(console)


if __name__ == "__main__":
    unittest.main()
