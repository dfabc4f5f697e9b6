#!/usr/bin/env python3
"""The wine suite: the cross-built DLL and its hosts, run under wine 8.

Runs only inside the private mount namespace that isolate.sh makes, whose /dev has no serial
node. Each case gets its device interfaces from the stand-in cfgmgr32 (QEV_STANDIN_PORTS)
and its COM ports from pseudo-terminal pairs, mapped by dosdevices/comN symlinks; the test
holds the other end of each pair as the port's peer.

usage: suite.py BUILD_DIR COUNTS_FILE   runs the cases, a line each, and writes
                                        "PASSED FAILED" to COUNTS_FILE
       suite.py --list                  names the cases
"""

import glob
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import termios
import time
import traceback

RUN_TIMEOUT = 60  # seconds; a case that takes longer has hung
PEER_TIMEOUT = 30

HOST_PASSED = 0
HOST_WINE_DIFFERENCE = 4  # see tests/wine/host/report.h


class CaseFailed(Exception):
    pass


class WineDifference(Exception):
    """The platform answered as wine 8 is known to, not as Windows does (expected)."""


def expect(condition, message):
    if not condition:
        raise CaseFailed(message)


# The wine64 package alone installs the loader and server without their commands on PATH.
WINE = shutil.which("wine") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"


class Wine:
    """A fresh prefix under the build directory and a warm wineserver for it."""

    def __init__(self, build_dir):
        build_dir = os.path.abspath(build_dir)
        self.bin = os.path.join(build_dir, "tests", "wine", "bin")
        self.root = os.path.join(build_dir, "wine")
        self.prefix = os.path.join(self.root, "prefix")
        self.results = os.path.join(self.root, "results")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({
            "WINEPREFIX": self.prefix,
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            "HOME": os.path.join(self.root, "home"),
            "TMPDIR": os.path.join(self.root, "tmp"),
            "LC_ALL": "C",
        })
        self.env = env

    def start(self):
        shutil.rmtree(self.root, ignore_errors=True)
        for d in (self.env["HOME"], self.env["TMPDIR"], self.results):
            os.makedirs(d)
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run([WINE, "wineboot", "-i"], env=self.environment(), timeout=120, **quiet)
        # The prefix is complete, its registry saved, once the server that made it has gone.
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=120, **quiet)
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            raise CaseFailed("wineboot -i made no prefix in " + self.prefix)
        subprocess.run([WINESERVER, "-p"], env=self.env, check=True, timeout=30, **quiet)
        # Without this, each first run waits for wine's background processes to let go of
        # its output pipe.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=self.environment(), timeout=120, **quiet)

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def environment(self, ports=None, stand_in=True):
        """ports: QEV_STANDIN_PORTS for the stand-in; stand_in False keeps wine's own stub."""
        env = dict(self.env)
        cfgmgr32 = "n" if stand_in else "b"
        # mscoree and mshtml off: no installer dialogs for Mono or Gecko.
        env["WINEDLLOVERRIDES"] = "winedbg.exe=d;mscoree=d;mshtml=d;cfgmgr32=" + cfgmgr32
        if ports is not None:
            env["QEV_STANDIN_PORTS"] = ports
        return env

    def program(self, name):
        return os.path.join(self.bin, name)

    def result_file(self, case):
        """The host's result file: its Unix path, and the same file as the host names it."""
        path = os.path.join(self.results, case + ".txt")
        return path, "Z:" + path.replace("/", "\\")

    def command(self, program, args):
        return [WINE, self.program(program)] + list(args)

    def run(self, program, args, ports=None, stand_in=True):
        """Runs with standard input from /dev/null and output to pipes: (exit code, stdout)."""
        return self.run_with_errors(program, args, ports, stand_in)[:2]

    def run_with_errors(self, program, args, ports=None, stand_in=True):
        """As run: (exit code, stdout, stderr)."""
        done = subprocess.run(self.command(program, args), env=self.environment(ports, stand_in),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=RUN_TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def forget_listing(self):
        """Removes the listing that qev-uart list keeps for the user, so that port numbers given
        later are not checked against a listing of other ports."""
        for kept in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "*", "Local", "qev-uart-listing")):
            os.remove(kept)

    def run_to_file(self, program, args, output, ports=None):
        """As run, with standard output redirected to the file `output`: (exit code, stdout)."""
        with open(output, "wb") as f:
            done = subprocess.run(self.command(program, args), env=self.environment(ports),
                                  stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.PIPE,
                                  timeout=RUN_TIMEOUT)
        with open(output, "rb") as f:
            return done.returncode, f.read()

    def spawn_in_terminal(self, program, args, ports=None):
        """Starts the program inside a pseudo-terminal, where wine gives it a console (which the
        library's read and write need). Its terminal output is wine's redraw of the console and
        is thrown away: the exit code and the result file tell the outcome."""
        command = shlex.join(self.command(program, args))
        return subprocess.Popen(["script", "-qec", command, "/dev/null"], env=self.environment(ports),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    def run_in_terminal(self, program, args, ports=None):
        return wait(self.spawn_in_terminal(program, args, ports))


def wait(process, timeout=RUN_TIMEOUT):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise CaseFailed("timed out after %d s" % timeout)


class SerialPeer:
    """A pseudo-terminal pair whose slave is COM<number> in the prefix; the test is the peer
    on the master. The slave stays open here too, so the pair outlives the host's handle."""

    def __init__(self, wine, number):
        self.link = os.path.join(wine.prefix, "dosdevices", "com%d" % number)
        self.master, self.slave = os.openpty()
        os.symlink(os.ttyname(self.slave), self.link)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.unlink(self.link)
        os.close(self.master)
        os.close(self.slave)

    def termios(self):
        return termios.tcgetattr(self.slave)

    def send(self, data):
        expect(os.write(self.master, data) == len(data), "the peer's bytes did not all go out")

    def receive(self, count, process):
        """Reads until `count` bytes have come, the process has ended, or time runs out."""
        data = b""
        deadline = time.monotonic() + PEER_TIMEOUT
        while len(data) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                data += os.read(self.master, 4096)
            elif process.poll() is not None:
                break
        return data


def host_outcome(wine, case, code, wine_difference=None):
    """Judges a host's exit code; on failure the result file says which check failed."""
    path, _ = wine.result_file(case)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read()
    except OSError:
        lines = "(no result file)\n"
    if code == HOST_PASSED:
        return
    if code == HOST_WINE_DIFFERENCE and wine_difference is not None:
        raise WineDifference(wine_difference)
    raise CaseFailed("exit code %d; result file:\n%s" % (code, lines))


def crlf(text):
    """The C runtime writes standard output in text mode: each line break is CR LF."""
    return text.replace("\n", "\r\n").encode("ascii")


def expect_output(actual, expected_text):
    expected = crlf(expected_text)
    expect(actual == expected, "standard output differs\nexpected: %r\nactual:   %r" % (expected, actual))


# Two ports: COM3 in the system container and restricted, COM7 on an adapter and open to all.
TWO_PORTS = "3:sr 7"
TWO_PORTS_REPORT = ("\\\\.\\COM3\n"
                    "    PortName: COM3\n"
                    "    In System Container: TRUE\n"
                    "    Restricted: TRUE\n"
                    "    UWP Accessible: FALSE\n"
                    "\n"
                    "\\\\.\\COM7\n"
                    "    PortName: COM7\n"
                    "    In System Container: FALSE\n"
                    "    Restricted: FALSE\n"
                    "    UWP Accessible: TRUE\n"
                    "\n")

CASES = []


def case(function):
    CASES.append(function)
    return function


@case
def list_reports_two_ports(wine):
    code, out = wine.run("qev-uart.exe", ["list"], ports=TWO_PORTS)
    wine.forget_listing()
    expect_output(out, TWO_PORTS_REPORT)
    expect(code == 0, "qev-uart list: exit code %d, expected 0" % code)


@case
def list_without_ports(wine):
    code, out, errors = wine.run_with_errors("qev-uart.exe", ["list"], ports="")
    wine.forget_listing()
    # Standard output holds ports only.
    expect_output(out, "")
    expect(errors.replace(b"\r\n", b"\n") == b"No serial devices were found.\n",
           "standard error: %r, expected the listing's line" % errors)
    expect(code == 1, "qev-uart list: exit code %d, expected 1" % code)


@case
def open_raises_across_the_boundary_on_wines_own_stub(wine):
    _, name = wine.result_file("raise-from-stub")
    code, out = wine.run("qev-wine-host.exe", ["raise-from-stub", name], stand_in=False)
    host_outcome(wine, "raise-from-stub", code)
    expect_output(out, "")


@case
def list_raises_where_a_container_id_cannot_be_read(wine):
    _, name = wine.result_file("raise-from-listing")
    code, out = wine.run("qev-wine-host.exe", ["raise-from-listing", name], ports="4 6:u")
    host_outcome(wine, "raise-from-listing", code)
    expect_output(out, "\\\\.\\COM4\n"
                       "    PortName: COM4\n"
                       "    In System Container: FALSE\n"
                       "    Restricted: FALSE\n"
                       "    UWP Accessible: TRUE\n"
                       "\n")


@case
def reload_starts_with_an_empty_port_table(wine):
    _, name = wine.result_file("reload")
    code, out = wine.run("qev-wine-loader.exe", [name, "2"], ports=TWO_PORTS)
    host_outcome(wine, "reload", code)
    expect_output(out, TWO_PORTS_REPORT + "\nInvalid Port Number provided\n")


@case
def open_prints_progress_and_the_baud_echo(wine):
    _, name = wine.result_file("open-close")
    with SerialPeer(wine, 5):
        code, out = wine.run("qev-wine-host.exe", ["open-close", name, "1"], ports="5")
    host_outcome(wine, "open-close", code)
    expect_output(out, "Opening port '\\\\.\\COM5'\nParamMask.BaudSet 1 :: Dcb.BaudRate : 57600\n")


FAILED_OPEN_LINES = ("Opening port '\\\\.\\COM9'\n"
                     "Failed to open handle to serial device.\n"
                     "DevicePath = \\\\.\\COM9, GetLastError() = 2\n"
                     "SetupComm() failed. (GetLastError() = 6).\n"
                     "GetCommState() failed. Failed to get current device configuration.\n"
                     "GetLastError() = 6\n"
                     "ParamMask.BaudSet 1 :: Dcb.BaudRate : 57600\n"
                     "SetCommState() failed. Failed to set device to desired configuration.\n"
                     "GetLastError() = 6\n"
                     "SetCommTimeouts failed. (GetLastError() = 6 ).\n"
                     "Failed to get current comm state. (GetLastError() = 6 ).\n")


def check_failed_open(wine, path, code, out):
    host_outcome(wine, "open-fails", code)
    with open(path, encoding="utf-8") as f:
        notes = f.read()
    expect("status=0\nhandle=invalid\n" in notes, "expected status 0 and INVALID_HANDLE_VALUE:\n" + notes)
    expect_output(out, FAILED_OPEN_LINES)


@case
def failed_open_prints_every_failing_step(wine):
    # The stand-in reports COM9, but nothing is mapped to it.
    path, name = wine.result_file("open-fails")
    code, out = wine.run("qev-wine-host.exe", ["open-close", name, "1"], ports="9")
    check_failed_open(wine, path, code, out)


@case
def failed_open_names_each_code_with_output_to_a_file(wine):
    # The runtime's writes to a file may change the last error; every line still names the
    # code of its own failing call.
    path, name = wine.result_file("open-fails")
    output = os.path.join(wine.results, "open-fails-stdout.txt")
    code, out = wine.run_to_file("qev-wine-host.exe", ["open-close", name, "1"], output, ports="9")
    check_failed_open(wine, path, code, out)


HOST_TEXT = "ping from the host"
PEER_BYTES = b"pong\x00\xfe\x01\x7f"


@case
def exchange_with_a_peer(wine):
    _, name = wine.result_file("exchange")
    with SerialPeer(wine, 5) as peer:
        host = wine.spawn_in_terminal("qev-wine-host.exe", ["exchange", name, "1", HOST_TEXT, PEER_BYTES.hex()],
                                      ports="5")
        received = peer.receive(len(HOST_TEXT), host)
        settings = peer.termios()
        if received == HOST_TEXT.encode("ascii"):
            peer.send(PEER_BYTES)
        code = wait(host)
    host_outcome(wine, "exchange", code)
    expect(received == HOST_TEXT.encode("ascii"), "the peer received %r, expected %r" % (received, HOST_TEXT))
    # A pseudo-terminal keeps CS8 without parity whatever is asked for, so of the settings
    # only the speed, the stop bits and the flow control show on it.
    cflag, ospeed = settings[2], settings[5]
    expect(ospeed == termios.B57600, "termios speed %d, expected B57600" % ospeed)
    expect(cflag & termios.CSTOPB, "termios has one stop bit, expected two")
    expect(cflag & termios.CRTSCTS, "termios has no RTS/CTS flow control")


@case
def qev_uart_sends_to_a_peer(wine):
    text = "sent by qev-uart"
    with SerialPeer(wine, 4) as peer:
        program = wine.spawn_in_terminal("qev-uart.exe", ["send", "1", text, "--baud", "19200"], ports="4")
        received = peer.receive(len(text), program)
        speed = peer.termios()[5]
        code = wait(program)
    expect(code == 0, "qev-uart send: exit code %d" % code)
    expect(received == text.encode("ascii"), "the peer received %r, expected %r" % (received, text))
    expect(speed == termios.B19200, "termios speed %d, expected B19200" % speed)


@case
def qev_uart_sends_to_a_port_named_as_listed(wine):
    # The name is looked up in the library's listing, which qev-uart reads without showing.
    text = "sent to COM4 by name"
    with SerialPeer(wine, 4) as peer:
        program = wine.spawn_in_terminal("qev-uart.exe", ["send", "com4", text], ports="4")
        received = peer.receive(len(text), program)
        code = wait(program)
    expect(code == 0, "qev-uart send com4: exit code %d" % code)
    expect(received == text.encode("ascii"), "the peer received %r, expected %r" % (received, text))


@case
def qev_uart_refuses_a_number_whose_port_moved_since_the_listing(wine):
    # COM4 and COM5 listed as ports 1 and 2; COM4 gone, port 1 is COM5, which must get nothing.
    with SerialPeer(wine, 5) as peer:
        code, _ = wine.run("qev-uart.exe", ["list"], ports="4 5")
        expect(code == 0, "qev-uart list: exit code %d" % code)
        program = wine.spawn_in_terminal("qev-uart.exe", ["send", "1", "lost"], ports="5")
        received = peer.receive(4, program)
        code = wait(program)
        wine.forget_listing()
    expect(code == 1, "qev-uart send 1 after COM4 went: exit code %d, expected 1" % code)
    expect(received == b"", "COM5 received %r" % received)


@case
def qev_uart_recv_into_a_file(wine):
    # Standard output a file, in a terminal: the library reads with the console, the bytes go
    # into the file as they came.
    path = os.path.join(wine.results, "received.bin")
    data = b"line\r\nnext\n\x00\xff"
    with SerialPeer(wine, 4) as peer:
        command = shlex.join(wine.command("qev-uart.exe", ["recv", "1", "--count", str(len(data)), "--baud", "9600"]))
        program = subprocess.Popen(["script", "-qec", command + " > " + shlex.quote(path) + " 2> " + shlex.quote(path + ".err"), "/dev/null"],
                                   env=wine.environment("4"), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + PEER_TIMEOUT
        while peer.termios()[5] != termios.B9600 and program.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        peer.send(data)
        code = wait(program)
    with open(path + ".err", "rb") as f:
        errors = f.read()
    expect(code == 0, "qev-uart recv > file: exit code %d, errors %r" % (code, errors))
    with open(path, "rb") as f:
        received = f.read()
    expect(received == data, "the file holds %r, expected %r" % (received, data))


@case
def qev_uart_asks_and_takes_the_reply_into_a_file(wine):
    # One open: the request written with the console, the reply read with it, up to its end.
    path = os.path.join(wine.results, "reply.bin")
    with SerialPeer(wine, 4) as peer:
        command = shlex.join(wine.command("qev-uart.exe", ["ask", "1", "AT\r", "--until", "OK\r\n", "--quiet"]))
        program = subprocess.Popen(["script", "-qec", command + " > " + shlex.quote(path) + " 2> " + shlex.quote(path + ".err"), "/dev/null"],
                                   env=wine.environment("4"), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        request = peer.receive(3, program)
        peer.send(b"\r\nOK\r\nlater")
        code = wait(program)
    with open(path + ".err", "rb") as f:
        errors = f.read()
    expect(request == b"AT\r", "the peer received %r, expected the request" % request)
    expect(code == 0, "qev-uart ask > file: exit code %d, errors %r" % (code, errors))
    with open(path, "rb") as f:
        reply = f.read()
    expect(reply == b"\r\nOK\r\n", "the file holds %r, expected the reply up to its end" % reply)


@case
def qev_uart_sends_standard_input_from_a_file(wine):
    # Standard input a file, in a terminal: the text is read whole, the library writes with the
    # console in its place.
    path = os.path.join(wine.results, "to-send.txt")
    text = b"from a file\r\n" * 200
    with open(path, "wb") as f:
        f.write(text)
    with SerialPeer(wine, 4) as peer:
        command = shlex.join(wine.command("qev-uart.exe", ["send", "1", "-"]))
        program = subprocess.Popen(["script", "-qec", command + " < " + shlex.quote(path), "/dev/null"],
                                   env=wine.environment("4"), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        received = peer.receive(len(text), program)
        code = wait(program)
    expect(code == 0, "qev-uart send 1 - < file: exit code %d" % code)
    expect(received == text, "the peer received %d bytes, %r..., expected %d" % (len(received), received[:40], len(text)))


@case
def qev_uart_recv_without_any_console_says_so(wine):
    with SerialPeer(wine, 4):
        done = subprocess.run(wine.command("qev-uart.exe", ["recv", "1", "--quiet"]), env=wine.environment("4"),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=RUN_TIMEOUT)
    expect(done.returncode == 1, "qev-uart recv without a console: exit code %d" % done.returncode)
    expect(b"recv needs a terminal for the library's reads" in done.stderr, "standard error: %r" % done.stderr)
    expect(done.stdout == b"", "standard output: %r" % done.stdout)


@case
def qev_uart_list_verbose_keeps_the_librarys_blocks(wine):
    code, out = wine.run("qev-uart.exe", ["list", "-v"], ports=TWO_PORTS)
    wine.forget_listing()
    expect(code == 0, "qev-uart list -v: exit code %d, expected 0" % code)
    # Wine's SetupAPI knows nothing of the stand-in's ports.
    marked = "    (qev-uart's own reading: nothing more is known of this port)\n\n"
    blocks = TWO_PORTS_REPORT.split("\n\n")
    expect_output(out, blocks[0] + "\n" + marked + blocks[1] + "\n" + marked)


@case
def qev_uart_receives_from_a_peer(wine):
    with SerialPeer(wine, 4) as peer:
        program = wine.spawn_in_terminal("qev-uart.exe", ["recv", "1", "--count", "6", "--baud", "9600"], ports="4")
        # The new speed shows that the port is open and set up: only then is there a reader.
        deadline = time.monotonic() + PEER_TIMEOUT
        while peer.termios()[5] != termios.B9600 and program.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        peer.send(b"abc\x00\xffz")
        code = wait(program)
    expect(code == 0, "qev-uart recv --count 6: exit code %d" % code)


@case
def read_and_write_raise_on_an_invalid_handle(wine):
    _, name = wine.result_file("raise-on-invalid-handle")
    code = wine.run_in_terminal("qev-wine-host.exe", ["raise-on-invalid-handle", name])
    host_outcome(wine, "raise-on-invalid-handle", code)


@case
def read_and_write_need_a_console(wine):
    _, name = wine.result_file("raise-without-console")
    code, _ = wine.run("qev-wine-host.exe", ["raise-without-console", name])
    host_outcome(wine, "raise-without-console", code)


@case
def cancelled_read_returns_quietly(wine):
    _, name = wine.result_file("cancel-read")
    with SerialPeer(wine, 5):
        code = wine.run_in_terminal("qev-wine-host.exe", ["cancel-read", name, "1"], ports="5")
    host_outcome(wine, "cancel-read", code)


@case
def closing_the_port_ends_a_waiting_read(wine):
    _, name = wine.result_file("close-during-read")
    with SerialPeer(wine, 5):
        code = wine.run_in_terminal("qev-wine-host.exe", ["close-during-read", name, "1"], ports="5")
    # Windows ends the read as aborted (995), a quiet return; wine 8 ends it with 676, which
    # the library rightly raises. The host accepts exactly these two.
    host_outcome(wine, "close-during-read", code,
                 wine_difference="the closed handle ends the read with 676, not 995")


@case
def a_held_port_cannot_be_opened_again(wine):
    _, name = wine.result_file("open-twice")
    with SerialPeer(wine, 5):
        code, _ = wine.run("qev-wine-host.exe", ["open-twice", name, "1"], ports="5")
    # Windows refuses the second open of an exclusive port; wine 8 grants it.
    host_outcome(wine, "open-twice", code, wine_difference="the second exclusive open succeeds")


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(run.__name__ for run in CASES))
        return 0
    build_dir, counts_file = sys.argv[1], sys.argv[2]
    passed = failed = 0
    wine = Wine(build_dir)
    try:
        wine.start()
        for run in CASES:
            try:
                run(wine)
                print("PASS  " + run.__name__)
                passed += 1
            except WineDifference as difference:
                print("PASS  %s (expected wine difference: %s)" % (run.__name__, difference))
                passed += 1
            except (CaseFailed, subprocess.TimeoutExpired) as failure:
                print("FAIL  %s: %s" % (run.__name__, failure))
                failed += 1
            sys.stdout.flush()
    except Exception:
        traceback.print_exc()
        failed += 1
    finally:
        wine.stop()
        with open(counts_file, "w") as f:
            f.write("%d %d\n" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
