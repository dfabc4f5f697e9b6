"""A serial line between the library and an independent peer.

Two pseudo-terminal pairs joined master to master: the library opens the slave of the first
(through a synthetic device node), and pyserial, a peer none of this project wrote, opens the
slave of the second by its path, as it would open any serial port.
"""

import fcntl
import os
import select
import struct
import threading
import time
import tty

import serial


class SerialLine:
    def __init__(self):
        self._pairs = [os.openpty(), os.openpty()]
        for _, slave in self._pairs:
            # Raw from the start, so nothing echoes before either side has configured its end.
            tty.setraw(slave)
        self.device_path = os.ttyname(self._pairs[0][1])
        self.peer_path = os.ttyname(self._pairs[1][1])
        # The library refuses a tty another process has open, as Windows refuses a port in use:
        # its end is left closed, and looked at through its master, whose termios requests act
        # on the slave. The settings stay while the master is open. The peer's slave stays open
        # so that its settings survive every open and close of pyserial's.
        os.close(self._pairs[0][1])
        self._pairs[0] = (self._pairs[0][0], None)
        self._stop_r, self._stop_w = os.pipe()
        self._relay = threading.Thread(target=self._pump, daemon=True)
        self._relay.start()
        self.peer = serial.Serial(self.peer_path, baudrate=9600, timeout=0.2)

    def device_slave_fd(self):
        """A descriptor whose termios requests act on the library's end: its master."""
        return self._pairs[0][0]

    def device_speed(self):
        """The output speed of the library's end in bits per second. Any rate may be set
        there, so it is read with TCGETS2, which gives the number itself."""
        layout = "4I B 19B 2I"  # struct termios2: four flag words, c_line, c_cc[19], ispeed, ospeed
        tcgets2 = 0x80000000 | (struct.calcsize(layout) << 16) | (ord("T") << 8) | 0x2A
        raw = fcntl.ioctl(self._pairs[0][0], tcgets2, bytes(struct.calcsize(layout)))
        return struct.unpack(layout, raw)[-1]

    def _pump(self):
        a, b = self._pairs[0][0], self._pairs[1][0]
        other = {a: b, b: a}
        # Non-blocking, so that a side whose reader reads nothing cannot hold the relay in a
        # write past its stop (and past the close of the descriptors, which the next line may
        # be given).
        os.set_blocking(a, False)
        os.set_blocking(b, False)
        while True:
            ready, _, _ = select.select([a, b, self._stop_r], [], [])
            if self._stop_r in ready:
                return
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    # EIO while no one has that master's slave open (the library's port before
                    # its open and after its close): select would not wait.
                    time.sleep(0.005)
                    continue
                view = memoryview(data)
                while view:
                    readable, _, _ = select.select([self._stop_r], [other[fd]], [])
                    if readable:
                        return
                    try:
                        view = view[os.write(other[fd], view):]
                    except BlockingIOError:
                        continue

    def peer_receive(self, count, timeout=10.0):
        """Reads up to `count` bytes at the peer, giving up after `timeout` seconds."""
        self.peer.timeout = timeout
        return self.peer.read(count)

    def peer_send(self, data):
        self.peer.write(data)
        self.peer.flush()

    def _stop_relay(self):
        if self._relay.is_alive():
            os.write(self._stop_w, b"x")
            self._relay.join(5)

    def hang_up(self):
        """Hangs up the library's end, as an adapter that is pulled out does."""
        self._stop_relay()
        master, slave = self._pairs[0]
        os.close(master)
        self._pairs[0] = (None, slave)

    def close(self):
        self.peer.close()
        self._stop_relay()
        for master, slave in self._pairs:
            for end in (master, slave):
                if end is not None:
                    os.close(end)
        os.close(self._stop_r)
        os.close(self._stop_w)
