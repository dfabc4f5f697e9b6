"""How qev-uart fails: usage mistakes, ports that cannot be opened or set up, a missing
terminal, text that is no text, a device that goes away."""

import os
import subprocess
import unittest

from e2e_case import OPEN_DONE, E2ECase

NOBODY = 65534
ADAPTER = "port 1 (/dev/ttyUSB0)"


class Failures(E2ECase):
    def test_a_mistake_on_the_command_line_shows_the_usage_and_exits_2(self):
        console = self.qev_uart("send", "1")
        self.assertEqual(console.finish(), 2)
        self.assertEqual(console.errors(),
                         b"qev-uart: TEXT is missing (or give --file FILE)\n"
                         b"usage: qev-uart send PORT TEXT|--file FILE|- [SETTINGS]\n"
                         b"Try 'qev-uart send --help' for more.\n")
        self.assertEqual(console.output(), b"")

    def test_help_goes_to_standard_output(self):
        console = self.qev_uart("--help")
        self.assertEqual(console.finish(), 0)
        self.assertIn(b"130 for Ctrl-C, 143\nfor termination", console.output())

    def test_a_port_number_with_a_sign_is_no_port_number(self):
        for port in ("+3", "-1"):
            with self.subTest(port=port):
                console = self.qev_uart("send", "--", port, "x")
                self.assertEqual(console.finish(), 2)
                self.assertIn(b"qev-uart: port number " + port.encode() + b" is invalid", console.errors())

    def test_version_names_the_program_and_the_library(self):
        console = self.qev_uart("--version")
        self.assertEqual(console.finish(), 0)
        self.assertEqual(console.output(), b"qev-uart 6.0.0, QEV_SDK_Uart library 6.0\n")

    def hold_the_port(self):
        holder = self.qev_uart("recv", "1")
        self.assert_waits_for(holder, OPEN_DONE)
        return holder

    def no_access(self):
        """The port's node is root's alone; the command runs as nobody."""
        os.chmod(os.path.realpath(os.path.join("/dev", os.readlink("/dev/ttyUSB0"))), 0o600)
        probe = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--",
                                self.program, "version"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("the unprivileged user cannot run %s here: %r" % (self.program, probe.stderr))
        return {"user": NOBODY}

    # (what to set up, the command line, the one line on standard error)
    FAILED_OPENS = [
        (None, ["send", "2", "x"], "there is no port 2 (see 'qev-uart list')"),
        (None, ["send", "ttyUSB7", "x"], "there is no port named 'ttyUSB7' (see 'qev-uart list')"),
        ("gone", ["recv", "1"], ADAPTER + " is gone: its device was unplugged or switched off"),
        ("held", ["send", "/dev/ttyUSB0", "x"], ADAPTER + " is in use by another program; nothing was sent"),
        ("no_access", ["send", "ttyUSB0", "x"],
         "you may not open " + ADAPTER + ": add yourself to the group that owns the device node, usually dialout, "
         "and log in again; nothing was sent"),
        # A pseudo-terminal keeps 8 data bits without parity, so it refuses 7E2.
        # A pseudo-terminal keeps 8 data bits without parity, so it refuses 7E2 (but not 2 stop bits).
        (None, ["send", "1", "x", "--data", "7", "--parity", "even", "--stop", "2"],
         ADAPTER + " refused the settings asked for: it does not take --data 7 or "
         "--parity even; nothing was sent"),
        (None, ["term", "1", "--data", "7"],
         ADAPTER + " refused the settings asked for: it does not take --data 7"),
        # Nor has it modem lines: they stay raised, so lowering one is refused, not only kept.
        (None, ["send", "1", "x", "--dtr", "off", "--rts", "on"],
         ADAPTER + " refused the settings asked for: it does not take --dtr off; "
         "nothing was sent"),
    ]

    def test_a_port_that_cannot_be_opened_or_set_up_is_named_in_one_line_and_nothing_is_sent(self):
        for setup, args, words in self.FAILED_OPENS:
            with self.subTest(args=args):
                self.tree = self.tree_again()
                if setup == "gone":
                    self.tree.add_usb_serial("ttyUSB0", "/dev/pts/4000")  # leads nowhere
                    line = None
                else:
                    line = self.one_usb_port()
                options = {}
                holder = None
                if setup == "held":
                    holder = self.hold_the_port()
                elif setup == "no_access":
                    options = self.no_access()
                console = self.qev_uart(*args, **options)
                self.assertEqual(console.finish(), 1)
                self.assertEqual(console.errors(), b"qev-uart: " + words.encode() + b"\n")
                self.assertEqual(console.output(), b"", "the library's lines show only with --verbose")
                if line is not None:
                    self.assertEqual(line.peer_receive(1, timeout=0.3), b"")
                if holder is not None:
                    # Ended in order, so that a run under memcheck gets its report.
                    holder.type(b"\x03")
                    self.assertEqual(holder.finish(), 130)

    def test_verbose_shows_the_librarys_lines_before_the_plain_one(self):
        line = self.one_usb_port()
        console = self.qev_uart("send", "1", "x", "--data", "7", "-v")
        self.assertEqual(console.finish(), 1)
        self.assertIn(b"Opening port '/dev/ttyUSB0'\n", console.output())
        self.assertIn(b"SetCommState() failed. Failed to set device to desired configuration.\nGetLastError() = 87\n",
                      console.output())
        self.assertTrue(console.errors().endswith(b": it does not take --data 7; nothing was sent\n"), console.errors())
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"")
        # The refused setting did not stay on the line: the next send goes out at 8 bits.
        sender = self.qev_uart("send", "1", "ok")
        self.assertEqual(sender.finish(), 0, sender.errors())
        self.assertEqual(line.peer_receive(2), b"ok")

    def test_text_that_is_not_utf8_is_refused_with_its_offset(self):
        line = self.one_usb_port()
        for args, place in ((["send", "1", b"ab\xff\xfe"], b"TEXT"), (["send", "1", "-"], b"standard input")):
            with self.subTest(place=place):
                stdin = None
                if args[-1] == "-":
                    stdin = open(os.path.join(self.scratch(), "bad"), "w+b")
                    stdin.write(b"ab\xff\xfe")
                    stdin.seek(0)
                    self.addCleanup(stdin.close)
                console = self.qev_uart(*args, stdin=stdin)
                self.assertEqual(console.finish(), 2)
                self.assertIn(place + b" is not UTF-8 text: byte 2 starts no valid character", console.errors())
                self.assertEqual(line.peer_receive(1, timeout=0.3), b"")

    def test_a_device_that_goes_away_says_so_and_with_verbose_the_librarys_words_too(self):
        library = b"qev-uart: the library said: GetOverlappedResult() for ReadFile() failed. (GetLastError() = 0x48f)\n"
        for args in (["recv", "1"], ["term", "1"], ["recv", "1", "-v"], ["term", "1", "-v"]):
            with self.subTest(args=args):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                console = self.qev_uart(*args)
                self.assert_waits_for(console, OPEN_DONE)
                line.hang_up()
                self.assertEqual(console.finish(), 1)
                errors = console.errors()
                self.assertIn(b"qev-uart: the device was disconnected\n", errors)
                if "-v" in args:
                    self.assertTrue(errors.endswith(b"qev-uart: the device was disconnected\n" + library), errors)
                else:
                    self.assertNotIn(b"GetLastError", errors)
                self.assert_modes_restored(console)

    def test_a_pseudo_terminal_given_by_path_is_said_to_be_one_and_not_waited_for(self):
        self.one_usb_port()
        pty = self.new_line().device_path  # a pseudo-terminal no listing shows
        link = os.path.join(self.scratch(), "ttyV0")  # as socat's link= makes one
        os.symlink(pty, link)
        for args, failed in ((["send", pty, "x"], "; nothing was sent"), (["recv", link, "--wait"], ""),
                             (["term", pty, "--wait"], "")):
            with self.subTest(args=args):
                console = self.qev_uart(*args)
                self.assertEqual(console.finish(), 1)
                self.assertEqual(console.errors().decode(),
                                 "qev-uart: %s is a pseudo-terminal, which the library cannot open: it opens only "
                                 "the serial ports the system lists ('qev-uart list'), and no system lists a "
                                 "pseudo-terminal; use a program that opens any terminal, such as python3 -m "
                                 "serial.tools.miniterm %s%s\n" % (args[1], args[1], failed))
                self.assertEqual(console.output(), b"", "nothing is opened")

    def test_term_explains_that_it_needs_a_terminal(self):
        self.one_usb_port()
        console = self.qev_uart("term", "1", stdin_from_null=True)
        self.assertEqual(console.finish(), 1)
        self.assertIn(b"term needs a terminal on standard input and standard output", console.errors())
        self.assertEqual(console.output(), b"", "no port is opened")


if __name__ == "__main__":
    unittest.main()
