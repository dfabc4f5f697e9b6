"""qev-uart term: an interactive session with the peer, ended by Ctrl-]."""

import signal
import time
import unittest

from e2e_case import E2ECase

READY = b"Ctrl-] quits"


class TermTest(E2ECase):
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
        self.assertEqual(line.peer_receive(6), b"reply\n")
        # One character whose bytes come in two reads goes out whole.
        console.type(b"\xc3")
        time.sleep(0.3)
        console.type(b"\xa9")
        self.assertEqual(line.peer_receive(2), "\u00e9".encode())

        console.type(b"\x1d")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(1, timeout=0.5), b"", "Ctrl-] is not sent")
        self.assert_modes_restored(console)

    def test_ctrl_c_interrupts_it_and_the_terminal_is_restored(self):
        line = self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        console.type(b"\x03")
        self.assertEqual(console.finish(), 130, console.errors())
        self.assert_modes_restored(console)
        self.assertEqual(line.peer_receive(1, timeout=0.5), b"", "Ctrl-C is not sent")

    def test_termination_restores_the_terminal_too(self):
        self.one_usb_port()
        console = self.qev_uart("term", "1")
        self.assert_waits_for(console, READY, stream="errors")
        console.process.send_signal(signal.SIGTERM)
        self.assertEqual(console.finish(), 130, console.errors())
        self.assert_modes_restored(console)


if __name__ == "__main__":
    unittest.main()
