"""qev-uart with a profile: the port and options saved under a name, chosen as PORT."""

import os
import unittest

from e2e_case import E2ECase

READY = b"Ctrl-] quits"


class Profiles(E2ECase):
    def write_config(self, text):
        folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "qev-uart")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config"), "w") as config:
            config.write(text)

    def test_a_profile_gives_its_port_line_and_display_options_and_the_command_line_overrides_them(self):
        line = self.one_usb_port()
        by_id = os.path.join(self.scratch(), "usb-FTDI_FT231X_DN05ABCD-if00-port0")
        os.symlink("/dev/ttyUSB0", by_id)
        self.write_config("[other]\nport = ttyUSB9\n\n[bench]\nport = %s\nbaud = 57600\neol = crlf\necho\n" % by_id)
        for overrides, speed in (([], 57600), (["--baud", "9600"], 9600)):
            with self.subTest(overrides=overrides):
                console = self.qev_uart("term", "bench", *overrides)
                self.assert_waits_for(console, READY, stream="errors")
                self.assertIn(b"connected to port 1 (/dev/ttyUSB0)", console.errors())
                self.assertEqual(line.device_speed(), speed)
                console.type(b"k\r")
                self.assertEqual(line.peer_receive(3), b"k\r\n", "Enter sends CR LF, as the profile says")
                self.assert_waits_for(console, b"%d\nk" % speed)  # echoed, as the profile says
                console.type(b"\x1d")
                self.assertEqual(console.finish(), 0, console.errors())
        # A command that takes no --eol or --echo takes the profile's port and line all the same.
        console = self.qev_uart("send", "bench", "hi")
        self.assertEqual(console.finish(), 0, console.errors())
        self.assertEqual(line.peer_receive(2), b"hi")
        self.assertIn(b"Dcb.BaudRate : 57600\n", console.output())

    def test_a_mistake_in_the_file_is_said_with_its_line_before_any_port_is_used(self):
        line = self.one_usb_port()
        self.write_config("[bench]\nport = ttyUSB0\nspeed = 9600\n")
        console = self.qev_uart("send", "1", "x")
        self.assertEqual(console.finish(), 2)
        path = os.path.join(os.environ["XDG_CONFIG_HOME"], "qev-uart", "config")
        self.assertEqual(console.errors(), ("qev-uart: %s, line 3: 'speed' is no option of qev-uart\n" % path).encode())
        self.assertEqual(line.peer_receive(1, timeout=0.3), b"")
        # What takes no port does not need the profiles.
        self.assertEqual(self.qev_uart("list").finish(), 0)


if __name__ == "__main__":
    unittest.main()
