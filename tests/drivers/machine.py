"""One QEMU guest with the ports under test, their far ends held here on pty masters.

The guest's console (its ttyS0) is a pty too: the runner sends it shell lines and reads
their output, each answered by the guest's init with "@@RC status"."""

import contextlib
import json
import os
import re
import select
import socket
import subprocess
import termios
import threading
import time
import tty


# The emulated FTDI adapter's USB serial number.
FTDI_SERIAL = "QEV-FT-0001"


class GuestError(Exception):
    pass


def _raw(fd):
    """No echo, no line editing, no output processing: bytes pass as they are."""
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[1] = 0  # QEMU adds OPOST again when it sets the line; without ONLCR it does nothing
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


class FarEnd:
    """The host's end of one emulated line: a pty whose slave QEMU opens."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        _raw(self.slave)
        self.path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)

    def drain(self):
        data = bytearray()
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return bytes(data)
            if not chunk:
                return bytes(data)
            data += chunk

    @contextlib.contextmanager
    def sinking(self):
        """Reads and drops everything meanwhile: QEMU stalls (QMP with it) on a full pty."""
        stop = threading.Event()

        def sink():
            while not stop.is_set():
                select.select([self.master], [], [], 0.05)
                self.drain()

        thread = threading.Thread(target=sink, daemon=True)
        thread.start()
        try:
            yield
        finally:
            stop.set()
            thread.join()

    def read_exactly(self, count, timeout):
        data = bytearray()
        deadline = time.monotonic() + timeout
        while len(data) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    data += os.read(self.master, 65536)
                except OSError:
                    time.sleep(0.05)
        return bytes(data)

    def write(self, data, timeout=60):
        view = memoryview(data)
        deadline = time.monotonic() + timeout
        while view and time.monotonic() < deadline:
            _, ready, _ = select.select([], [self.master], [], 0.2)
            if ready:
                try:
                    view = view[os.write(self.master, view[:4096]):]
                except BlockingIOError:
                    pass
        return len(view) == 0

    def line(self):
        """The guest UART's rate and stop bits as QEMU put them on this pty."""
        attrs = termios.tcgetattr(self.master)
        rates = {getattr(termios, n): int(n[1:]) for n in dir(termios) if re.fullmatch(r"B\d+", n)}
        return {"baud": rates.get(attrs[5], 0), "cstopb": bool(attrs[2] & termios.CSTOPB)}


class Console:
    """The guest's console: a reader thread keeps everything it says, in order."""

    def __init__(self, log_path):
        self.far = FarEnd()
        self.text = ""
        self.lock = threading.Condition()
        self.log = open(log_path, "w", encoding="utf-8", errors="replace")
        self.done = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while not self.done:
            ready, _, _ = select.select([self.far.master], [], [], 0.2)
            if not ready:
                continue
            try:
                chunk = os.read(self.far.master, 65536)
            except OSError:
                time.sleep(0.05)
                continue
            text = chunk.decode("utf-8", errors="replace").replace("\r", "")
            with self.lock:
                self.text += text
                self.log.write(text)
                self.log.flush()
                self.lock.notify_all()

    def mark(self):
        with self.lock:
            return len(self.text)

    def wait_for(self, pattern, since, timeout):
        """The first match of `pattern` in what the console said after `since`."""
        regex = re.compile(pattern, re.M)
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                found = regex.search(self.text, since)
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise GuestError("no %r from the guest within %ss; it said:\n%s"
                                     % (pattern, timeout, self.text[since:][-3000:]))
                self.lock.wait(min(left, 0.5))

    def send(self, line):
        self.far.write((line + "\n").encode())


class Machine:
    def __init__(self, workdir, kernel, initramfs):
        self.workdir = workdir
        self.console = Console(os.path.join(workdir, "console.log"))
        self.isa = FarEnd()
        self.pci = FarEnd()
        self.ftdi = FarEnd()
        self.qmp_path = os.path.join(workdir, "qmp.sock")
        if os.path.exists(self.qmp_path):
            os.unlink(self.qmp_path)
        args = ["qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-nodefaults", "-display", "none",
                "-no-reboot",
                "-kernel", kernel, "-initrd", initramfs,
                "-append", "console=ttyS0 panic=-1 loglevel=1",
                "-chardev", "serial,id=con,path=" + self.console.far.path, "-serial", "chardev:con",
                "-chardev", "serial,id=isa,path=" + self.isa.path, "-serial", "chardev:isa",
                "-chardev", "serial,id=pci,path=" + self.pci.path, "-device", "pci-serial,chardev=pci",
                "-device", "qemu-xhci,id=xhci",
                "-chardev", "serial,id=usb,path=" + self.ftdi.path,
                "-device", self.ftdi_device(),
                "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        self.qemu_log = open(os.path.join(workdir, "qemu.log"), "w")
        self.qemu = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.qemu_log, stderr=subprocess.STDOUT)
        self.qmp = None
        self.commands = 0

    @staticmethod
    def ftdi_device():
        return "usb-serial,id=usb1,bus=xhci.0,chardev=usb,serial=%s,always-plugged=on" % FTDI_SERIAL

    def boot(self, timeout):
        start = time.monotonic()
        try:
            self.console.wait_for(r"^@@READY\n", 0, timeout)
        except GuestError:
            if self.qemu.poll() is not None:
                raise GuestError("QEMU ended with %s before the guest was up; see qemu.log" % self.qemu.returncode)
            raise
        return time.monotonic() - start

    def run(self, line, timeout=60):
        """Runs one shell line in the guest: (status, everything it printed)."""
        return self.finish(self.start(line), timeout)

    def start(self, line):
        """Sends a shell line; once the guest's shell has taken it, the mark to wait from."""
        self.commands += 1
        self.console.send("echo @@BEGIN-%d; %s" % (self.commands, line))
        return self.console.wait_for(r"^@@BEGIN-%d\n" % self.commands, 0, 30).end()

    def finish(self, since, timeout=60):
        found = self.console.wait_for(r"^@@RC (\d+)\n", since, timeout)
        return int(found.group(1)), self.console.text[since:found.start()]

    def resync(self):
        """After a scenario failed midway: ends whatever it left running in the guest (a term
        takes Ctrl-], a probe an empty line) until the shell answers again."""
        self.console.far.write(b"\x1d\n\n\n")
        for _ in range(3):
            try:
                self.run("killall -9 qev-probe qev-uart 2>/dev/null; sleep 1", timeout=20)
            except GuestError:
                continue
        self.run("true", timeout=20)

    def qmp_command(self, command, **arguments):
        if self.qmp is None:
            self.qmp = socket.socket(socket.AF_UNIX)
            self.qmp.connect(self.qmp_path)
            self.qmp_file = self.qmp.makefile("rw")
            self.qmp_file.readline()  # greeting
            self._qmp_send("qmp_capabilities")
        return self._qmp_send(command, **arguments)

    def _qmp_send(self, command, **arguments):
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.qmp_file.write(json.dumps(message) + "\n")
        self.qmp_file.flush()
        while True:
            reply = json.loads(self.qmp_file.readline())
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise GuestError("QMP %s: %s" % (command, reply["error"]))

    def stop(self):
        if self.qemu.poll() is None:
            try:
                self.console.send("poweroff -f")
                self.qemu.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.qemu.terminate()
                self.qemu.wait(timeout=10)
        self.console.done = True
        self.console.log.close()
        self.qemu_log.close()
