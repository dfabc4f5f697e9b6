"""A program run in a pseudo-terminal of its own, as a user would run it in a terminal.

Standard input and output are the slave of a new pseudo-terminal, which is also the program's
controlling terminal (so Ctrl-C typed into it interrupts); standard error is a pipe, so that
what the program itself says can be told apart from what the library prints. Every wait is
bounded.
"""

import fcntl
import os
import signal
import subprocess
import termios
import threading
import time


class Console:
    def __init__(self, args, prepare_modes=None, stdin_from_null=False, user=None, stdin=None, stdout=None,
                 errors_on_terminal=False):
        """stdin, stdout: a file to take the place of the terminal on that stream;
        errors_on_terminal: standard error on the terminal too, as in a shell (errors() is then empty)."""
        self._master, self._slave = os.openpty()
        if prepare_modes is not None:
            modes = termios.tcgetattr(self._slave)
            prepare_modes(modes)
            termios.tcsetattr(self._slave, termios.TCSANOW, modes)
        self.modes_before = termios.tcgetattr(self._slave)
        self._output = bytearray()
        self._errors = bytearray()
        self._lock = threading.Lock()
        stdin = subprocess.DEVNULL if stdin_from_null else self._slave if stdin is None else stdin
        if user is not None:
            args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups", "--"] + list(args)
        self.process = subprocess.Popen(
            args, stdin=stdin, stdout=self._slave if stdout is None else stdout,
            stderr=self._slave if errors_on_terminal else subprocess.PIPE,
            start_new_session=True, preexec_fn=self._take_terminal, close_fds=True)
        self._readers = [threading.Thread(target=self._read_terminal, daemon=True),
                         threading.Thread(target=self._read_errors, daemon=True)]
        for r in self._readers:
            r.start()

    def _take_terminal(self):
        fcntl.ioctl(self._slave, termios.TIOCSCTTY, 0)

    def _read_terminal(self):
        while True:
            try:
                data = os.read(self._master, 4096)
            except OSError:
                return
            if not data:
                return
            with self._lock:
                self._output += data

    def _read_errors(self):
        if self.process.stderr is None:
            return
        for data in iter(lambda: self.process.stderr.read1(4096), b""):
            with self._lock:
                self._errors += data

    def output(self):
        """What the terminal showed so far, with its CR LF line ends made LF."""
        with self._lock:
            return bytes(self._output).replace(b"\r\n", b"\n")

    def raw_output(self):
        """What the terminal showed so far, byte for byte."""
        with self._lock:
            return bytes(self._output)

    def errors(self):
        with self._lock:
            return bytes(self._errors)

    def wait_for(self, text, timeout=10.0, stream="output"):
        """Waits until `text` has appeared on the terminal (or on standard error); True if it has."""
        look = self.output if stream == "output" else self.errors
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in look():
                return True
            if self.process.poll() is not None and text not in look():
                time.sleep(0.1)  # the last output may still be on its way
                return text in look()
            time.sleep(0.02)
        return False

    def type(self, keys):
        os.write(self._master, keys)

    def finish(self, timeout=15.0):
        """Waits for the program to end and returns its exit status (-N: killed by signal N)."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(5)
            raise AssertionError("the program did not end within %s s; output so far: %r, errors: %r"
                                 % (timeout, self.output(), self.errors()))
        self._readers[1].join(5)
        time.sleep(0.1)  # let the terminal reader take the last bytes
        return status

    def modes_now(self):
        return termios.tcgetattr(self._slave)

    def terminal_fd(self):
        """The terminal's slave, for setting its modes as another program would."""
        return self._slave

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(5)
        # With the last slave closed the terminal reader sees the end, and may then go.
        os.close(self._slave)
        self._readers[0].join(2)
        os.close(self._master)
        if self.process.stderr is not None:
            self.process.stderr.close()
