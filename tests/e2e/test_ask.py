"""qev-uart ask: a request sent and its reply received on one open of the port."""

import os
import unittest

from e2e_case import E2ECase


class Ask(E2ECase):
    # (options, the peer's reply, what standard output gets, exit status, words on standard error)
    REPLIES = [
        (["--until", "\r\n"], b"OK\r\nlater", b"OK\r\n", 0, b""),
        (["--count", "4", "--hex"], b"\x00\x11\x13\xffrest", b"00 11 13 ff\n", 0, b""),
        # Time enough for the library's read, which hands its bytes over a second after they came.
        (["--until", "END", "--timeout", "4"], b"no end", b"no end", 1,
         b"qev-uart: the reply did not end within 4 s: 6 bytes came, without the text that ends it\n"),
        (["--timeout", "4"], b"all of it", b"all of it", 0, b""),
    ]

    def test_sends_the_request_and_prints_the_reply_until_it_ends(self):
        for options, reply, printed, status, words in self.REPLIES:
            with self.subTest(options=options):
                self.tree = self.tree_again()
                line = self.one_usb_port()
                path = os.path.join(self.scratch(), "reply")
                with open(path, "wb") as out:
                    console = self.qev_uart("ask", "1", "AT\r", "--quiet", *options, stdout=out)
                self.assertEqual(line.peer_receive(3), b"AT\r")
                line.peer_send(reply)
                self.assertEqual(console.finish(), status, console.errors())
                self.assertEqual(console.errors(), words)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), printed)

    def test_the_port_stays_held_between_the_request_and_the_reply(self):
        line = self.one_usb_port()
        console = self.qev_uart("ask", "1", "ping", "--count", "4")
        self.assertEqual(line.peer_receive(4), b"ping")
        other = self.qev_uart("send", "1", "intruder")
        self.assertEqual(other.finish(), 1)
        self.assertIn(b"is in use by another program", other.errors())
        line.peer_send(b"pong")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertTrue(console.output().endswith(b"pong"), console.output())
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"", "the other send got nothing through")


if __name__ == "__main__":
    unittest.main()
