"""qev-uart term's display: status lines on lines of their own, timestamps and --map."""

import os
import re
import time
import unittest

from e2e_case import OPEN_DONE, E2ECase

READY = b"Ctrl-] quits"
STAMP = rb"\[(\d\d):(\d\d):(\d\d)\.\d{3}\] "


def seconds_of_day(stamp):
    hours, minutes, seconds = (int(part) for part in stamp)
    return hours * 3600 + minutes * 60 + seconds


class TermDisplay(E2ECase):
    def start(self, *options):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1", *options)
        self.assert_waits_for(console, READY, stream="errors")
        self.assert_waits_for(console, OPEN_DONE)
        return line, console

    def quit(self, console):
        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())

    def test_a_status_line_starts_on_a_line_of_its_own(self):
        line, console = self.start()
        line.peer_send(b"boot> ")
        self.assert_waits_for(console, b"boot> ")
        console.type(b"\x14" b"e")
        self.assert_waits_for(console, b"qev-uart: what is sent is shown\n", stream="errors")
        self.assert_waits_for(console, b"boot> \n")
        # The menu after a prompt as well; a line already ended gets no empty line.
        line.peer_send(b"again> ")
        self.assert_waits_for(console, b"boot> \nagain> ")
        console.type(b"\x14h")
        self.assert_waits_for(console, b"A break cannot be sent", stream="errors")
        self.assert_waits_for(console, b"boot> \nagain> \n")
        console.type(b"\x14" b"e")
        self.assert_waits_for(console, b"what is sent is no longer shown", stream="errors")
        time.sleep(0.2)
        self.assertTrue(console.output().endswith(b"boot> \nagain> \n"), console.output())
        line.peer_send(b"text")
        self.assert_waits_for(console, b"again> \ntext")
        self.quit(console)

    def test_on_one_terminal_with_the_display_a_status_line_returns_the_carriage(self):
        # As in a shell: standard error on the terminal too, which no longer adds CR at LF.
        line = self.one_usb_port()
        console = self.qev_uart("term", "1", errors_on_terminal=True)
        self.assert_waits_for(console, READY)
        line.peer_send(b"boot> ")
        self.assert_waits_for(console, b"boot> ")
        console.type(b"\x14" b"e")
        self.assert_waits_for(console, b"qev-uart: what is sent is shown\n")
        self.assertIn(b"boot> \r\nqev-uart: what is sent is shown\r\n", console.raw_output())
        line.peer_send(b"x\ny")
        self.assert_waits_for(console, b"shown\nx\ny")
        self.assertIn(b"shown\r\nx\r\ny", console.raw_output())
        self.quit(console)

    def test_timestamps_start_each_received_line_on_the_display_and_in_the_log(self):
        path = os.path.join(self.scratch(), "session.log")
        line, console = self.start("--timestamp", "--log", path)
        before = time.time()
        line.peer_send(b"one\ntw")
        self.assert_waits_for(console, b"] tw")
        line.peer_send(b"o\nthree\n")
        self.assert_waits_for(console, b"three\n")
        self.quit(console)
        for where, text in (("display", console.output()), ("log", open(path, "rb").read())):
            with self.subTest(where=where):
                shown = text[text.index(OPEN_DONE):].split(b"\n", 1)[1] if where == "display" else text
                self.assertRegex(shown, re.compile(b"^" + STAMP + b"one\n" + STAMP + b"two\n" + STAMP + b"three\n$"))
                # Local time, within the seconds the session took.
                for stamp in re.findall(STAMP, shown):
                    now = time.localtime(before)
                    started = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec
                    self.assertLess((seconds_of_day(stamp) - started) % 86400, 30, stamp)

    def test_the_menu_turns_timestamps_on_and_off(self):
        line, console = self.start()
        line.peer_send(b"plain\n")
        self.assert_waits_for(console, b"plain\n")
        console.type(b"\x14t")
        self.assert_waits_for(console, b"received lines start with the time", stream="errors")
        line.peer_send(b"stamped\n")
        self.assert_waits_for(console, b"stamped\n")
        console.type(b"\x14t")
        self.assert_waits_for(console, b"received lines no longer start with the time", stream="errors")
        line.peer_send(b"plain again\n")
        self.assert_waits_for(console, b"plain again\n")
        self.assertRegex(console.output(), re.compile(b"\nplain\n" + STAMP + b"stamped\nplain again\n"))
        self.quit(console)

    # (--map, what the peer sends, what the display shows byte for byte; keys, what the peer gets)
    MAPS = [
        (None, b"a\nb\n", b"a\r\nb\r\n", b"x\r\x7f\n", b"x\r\x7f\n"),
        ("NOINLCRNL", b"a\nb\n", b"a\nb\n", b"x\r", b"x\r"),
        ("ICRNL", b"a\rb\r", b"a\r\nb\r\n", b"x\r", b"x\r"),
        ("IGNCR", b"a\r\nb\r\n", b"a\r\nb\r\n", b"x", b"x"),
        ("INLCR", b"a\nb\n", b"a\rb\r", b"x", b"x"),
        ("OCRNL,ODELBS", b"a\n", b"a\r\n", b"x\r\x7f", b"x\n\b"),
        ("ONLCRNL", b"a\n", b"a\r\n", b"x\n", b"x\r\n"),
    ]

    def test_map_changes_what_is_shown_and_what_is_sent(self):
        for flags, received, shown, keys, sent in self.MAPS:
            with self.subTest(map=flags):
                self.tree = self.tree_again()
                line, console = self.start(*(["--map", flags] if flags else []))
                start = len(console.raw_output())
                line.peer_send(received)
                deadline = time.monotonic() + 10
                while len(console.raw_output()) < start + len(shown) and time.monotonic() < deadline:
                    time.sleep(0.05)
                time.sleep(0.2)
                self.assertEqual(console.raw_output()[start:], shown)
                console.type(keys)
                self.assertEqual(line.peer_receive(len(sent)), sent)
                self.quit(console)


if __name__ == "__main__":
    unittest.main()
