"""The scenarios, all run in one boot. Each check is one case of `Results`; a case that
raises fails and the next one runs."""

import contextlib
import json
import re
import time
import traceback

import machine

# The guest's ports in natural order, as a fresh process numbers them: the USB CDC-ACM
# device on dummy_hcd's loopback bus, the console (the first ISA 16550, never opened here),
# the second ISA 16550 on PNP, the PCI 16550, the FTDI adapter on xHCI.
ACM, CONSOLE, ISA, PCI, FTDI = "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyUSB0"
PORTS = [ACM, CONSOLE, ISA, PCI, FTDI]
NUMBER = {path: n for n, path in enumerate(PORTS, 1)}
USB = (ACM, FTDI)

DATA_SIZE = 16 * 1024
# What a write that must be held writes: more than every buffer on the way can take.
HELD_SIZE = 256 * 1024
# The gadget's serial number, as the guest's init names it.
ACM_SERIAL = "QEV-ACM-0001"


class Results:
    def __init__(self):
        self.passed = []
        self.failed = []

    @contextlib.contextmanager
    def case(self, name):
        try:
            yield
        except Exception:  # noqa: BLE001 - every failure of a case is reported, then the next runs
            self.failed.append(name)
            print("FAIL %s" % name, flush=True)
            traceback.print_exc()
        else:
            self.passed.append(name)
            print("ok   %s" % name, flush=True)


class CheckFailed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def pattern(count, seven_bit):
    """What the guest's probe sends (seven-bit) and expects (every byte value)."""
    return bytes(((i * 7 + i // 251) % (128 if seven_bit else 256)) for i in range(count))


def parse_blocks(text):
    """The listing's blocks: [(path, {field: value})], in order."""
    blocks = []
    for found in re.finditer(r"^(/dev/\S+)\n((?:    \S[^\n]*\n)+)", text, re.M):
        fields = dict(re.findall(r"^    ([^:]+): (.*)$", found.group(2), re.M))
        blocks.append((found.group(1), fields))
    return blocks


def state(text):
    found = re.search(r"^@@STATE (.*)$", text, re.M)
    check(found, "no state report in:\n" + text)
    return dict(word.split("=", 1) for word in found.group(1).split())


def far_end(guest, path):
    return {ISA: guest.isa, PCI: guest.pci, FTDI: guest.ftdi}[path]


class Hold:
    """A `qev-probe hold` in the guest: the port open, the probe taking the runner's lines."""

    def __init__(self, guest, path, settings=""):
        self.guest = guest
        self.path = path
        self.since = guest.start("qev-probe hold %d %s %s" % (NUMBER[path], path, settings))
        found = guest.console.wait_for(r"^@@STATE .*\n", self.since, 30)
        self.text = guest.console.text[self.since:found.end()]
        self.state = state(self.text)

    def shell(self, command, timeout=60):
        """Runs a shell line in the guest while the probe holds the console: what it printed."""
        mark = self.guest.console.mark()
        self.guest.console.send("!" + command)
        found = self.guest.console.wait_for(r"^@@RAN (\d+)\n", mark, timeout)
        return self.guest.console.text[mark:found.start()]

    def close(self, timeout=60):
        self.guest.console.send("")
        status, text = self.guest.finish(self.since, timeout)
        check(status == 0, "the probe ended with %d:\n%s" % (status, text))
        return text


# ---- discovery -------------------------------------------------------------------------

def discovery(guest, results):
    with results.case("discovery: qev-uart list shows exactly the real ports, in order, with their flags"):
        status, text = guest.run("qev-uart list")
        check(status == 0, "qev-uart list ended with %d" % status)
        blocks = parse_blocks(text)
        check([b[0] for b in blocks] == PORTS, "listed %s" % [b[0] for b in blocks])
        for path, fields in blocks:
            builtin = path not in USB
            check(fields.get("PortName") == path[len("/dev/"):], "%s: %s" % (path, fields))
            check(fields.get("In System Container") == ("TRUE" if builtin else "FALSE"), "%s: %s" % (path, fields))
            check(fields.get("Restricted") == "FALSE", "%s: %s" % (path, fields))
            check(fields.get("UWP Accessible") == "TRUE", "%s: %s" % (path, fields))
    with results.case("discovery: qev-uart list --json reads the USB devices and the PCI card's ids on the kernel's sysfs"):
        status, text = guest.run("qev-uart list --json")
        ports = json.loads(text)
        check(status == 0 and [(p["number"], p["path"]) for p in ports] == list(enumerate(PORTS, 1)), text)
        acm = ports[0]["qev_uart_reading"]
        check((acm["vid"], acm["pid"], acm["serial_number"], acm["location"]) == ("1209", "0001", ACM_SERIAL, "3-1:1.0"),
              "the CDC-ACM device reads as %s" % acm)
        usb = ports[4]["qev_uart_reading"]
        check((usb["vid"], usb["pid"], usb["serial_number"], usb["location"]) == ("0403", "6001", machine.FTDI_SERIAL, "1-1:1.0"),
              "the adapter reads as %s" % usb)
        # QEMU's PCI serial card: vendor 1b36, device 0002.
        card = ports[3]["qev_uart_reading"]
        check((card["vid"], card["pid"]) == ("1b36", "0002") and re.fullmatch(r"0000:00:[0-9a-f]{2}\.0", card["location"] or ""),
              "the PCI card reads as %s" % card)
    with results.case("discovery: the kernel's placeholder 8250 (type 0) exists and is left out"):
        status, text = guest.run("cat /sys/class/tty/ttyS3/type")
        check(status == 0 and text.strip() == "0", "ttyS3 type: %r" % text)
    with results.case("discovery: a user without access sees every port restricted"):
        status, text = guest.run("qev-probe as 1000 qev-uart list")
        blocks = parse_blocks(text)
        check(status == 0 and [b[0] for b in blocks] == PORTS, text)
        for path, fields in blocks:
            check(fields.get("Restricted") == "TRUE", "%s: %s" % (path, fields))
            builtin = path not in USB
            check(fields.get("UWP Accessible") == ("FALSE" if builtin else "TRUE"), "%s: %s" % (path, fields))


# ---- line settings ---------------------------------------------------------------------

RATES = [1200, 2400, 9600, 19200, 38400, 57600, 115200]


def framing_cases():
    n = 0
    for data in (5, 6, 7, 8):
        for parity in ("none", "odd", "even", "mark", "space"):
            for stop in ("1", "1.5" if data == 5 else "2"):
                yield data, parity, stop, RATES[n % len(RATES)]
                n += 1


def framing(guest, results):
    for data, parity, stop, baud in framing_cases():
        name = "8250 framing: %d data bits, %s parity, %s stop bits at %d" % (data, parity, stop, baud)
        with results.case(name):
            hold = Hold(guest, ISA, "--baud %d --data %d --parity %s --stop %s" % (baud, data, parity, stop))
            seen = dict(hold.state)
            line = guest.isa.line()
            text = hold.close()
            check("@@OPENED status=0 handle=valid" in text and "failed" not in text, text)
            check(seen["data"] == str(data) and seen["parity"] == parity and seen["stop"] == stop and
                  seen["baud"] == str(baud), "the driver holds %s" % seen)
            check(seen["inpck"] == ("0" if parity == "none" else "1"), "parity checking: %s" % seen)
            check(line == {"baud": baud, "cstopb": stop != "1"}, "the far end's line: %s" % line)


def modem_lines(guest, results):
    for dtr in ("on", "off"):
        for rts in ("on", "off"):
            with results.case("8250 modem lines: DTR %s, RTS %s" % (dtr, rts)):
                hold = Hold(guest, ISA, "--dtr %s --rts %s" % (dtr, rts))
                seen = hold.state
                hold.close()
                check(seen.get("dtr") == ("1" if dtr == "on" else "0") and
                      seen.get("rts") == ("1" if rts == "on" else "0"), "TIOCMGET: %s" % seen)


def xonxoff(guest, results):
    with results.case("8250 XON/XOFF: set with the device's characters, output held by XOFF until XON"):
        hold = Hold(guest, ISA, "--baud 115200 --xonxoff on")
        guest.isa.drain()
        guest.isa.write(b"\x13")
        time.sleep(0.5)
        mark = guest.console.mark()
        guest.console.send("write 64")
        held = guest.isa.read_exactly(64, 2)
        pending = "@@WROTE" not in guest.console.text[mark:]
        guest.isa.write(b"\x11")
        sent = held + guest.isa.read_exactly(64 - len(held), 10)
        guest.console.wait_for(r"^@@WROTE .*\n", mark, 10)
        hold.close()
        seen = hold.state
        check(pending, "the write completed while XOFF held its bytes")
        check(seen["ixon"] == "1" and seen["ixoff"] == "1" and seen["vstart"] == "17" and seen["vstop"] == "19",
              "the driver holds %s" % seen)
        check(held == b"", "%d bytes went out under XOFF" % len(held))
        check(sent == pattern(64, True), "after XON the far end got %r" % sent)
    with results.case("8250 XON/XOFF a program set is kept by an open that marks only the rate"):
        mine = Hold(guest, ISA, "--baud 9600")
        mine.close()
        guest.run("stty -F %s raw -ixon -ixoff && stty -F %s ixon ixoff" % (ISA, ISA))
        other = Hold(guest, ISA, "--baud 19200")
        other.close()
        check(mine.state["ixon"] == "1" and mine.state["ixoff"] == "1", "after the library set it: %s" % mine.state)
        check(other.state["ixon"] == "1" and other.state["ixoff"] == "1", "after stty set it: %s" % other.state)
    with results.case("8250 XON/XOFF off again: both flags cleared"):
        hold = Hold(guest, ISA, "--xonxoff off")
        hold.close()
        check(hold.state["ixon"] == "0" and hold.state["ixoff"] == "0", "the driver holds %s" % hold.state)


def rtscts(guest, results):
    with results.case("8250 RTS/CTS with CTS low: a 256 KiB write stays pending; a close ends it with 995 at once"):
        guest.isa.drain()
        hold = Hold(guest, ISA, "--baud 115200 --rtscts on")
        mark = guest.console.mark()
        guest.console.send("write-close %d 2000" % HELD_SIZE)
        took = guest.console.wait_for(r"^@@CLOSE-TOOK ms=(\d+)\n", mark, 40)
        text = hold.close()
        out = guest.isa.drain()
        check(hold.state["crtscts"] == "1" and hold.state["cts"] == "0", "the driver holds %s" % hold.state)
        check(re.search(r"^@@RAISED after=0 .*GetLastError\(\) = 0x3e3\)$", text, re.M),
              "the write did not end as aborted:\n" + text)
        check("@@WROTE" not in text, "the write completed though CTS held its bytes:\n" + text)
        check(int(took.group(1)) < 1000, "the close took %s ms" % took.group(1))
        check(out == b"", "%d bytes went out with CTS low" % len(out))
    for setting, flag in (("on", "1"), ("off", "0")):
        with results.case("8250 RTS/CTS %s: CRTSCTS %s" % (setting, "set" if flag == "1" else "cleared")):
            hold = Hold(guest, ISA, "--rtscts " + setting)
            hold.close()
            check(hold.state["crtscts"] == flag, "the driver holds %s" % hold.state)


def ftdi_refusal(guest, results):
    with results.case("FTDI: a byte size the chip does not take is refused with 87, the line left as it was"):
        hold = Hold(guest, FTDI, "--baud 19200 --data 7 --parity even")
        before = hold.state
        hold.close()
        check(before["data"] == "7" and before["parity"] == "even", "the driver holds %s" % before)
        hold = Hold(guest, FTDI, "--baud 38400 --data 6 --parity odd")
        after = hold.state
        text = hold.close()
        check(re.search(r"SetCommState\(\) failed.*\nGetLastError\(\) = 87$", hold.text, re.M),
              "no refusal with 87:\n" + hold.text)
        check((after["data"], after["parity"], after["baud"]) == ("7", "even", "19200"), "the line now %s" % after)
        check("@@CLOSED result=1" in text, text)


LINE_KEYS = ("data", "parity", "stop", "baud", "crtscts", "ixon", "dtr", "rts")


def refused_with_87(text):
    return re.search(r"SetCommState\(\) failed.*\nGetLastError\(\) = 87$", text, re.M)


def refusals(guest, results):
    hold = Hold(guest, ISA, "--baud 9600 --data 7 --parity even --stop 1 --rtscts off --xonxoff off --dtr on --rts on")
    hold.close()
    before = {k: hold.state[k] for k in LINE_KEYS}
    for name, setting in (("DSR output flow", "--dsrflow on"), ("DSR sensitivity", "--dsr-sensitivity on"),
                          ("DTR handshake", "--dtr handshake"), ("RTS toggle (no RS-485 mode)", "--rts toggle"),
                          ("CTS output flow without RTS handshake", "--ctsflow on")):
        with results.case("8250: %s is refused with 87, the line left as it was" % name):
            hold = Hold(guest, ISA, "--baud 57600 " + setting)
            hold.close()
            check(refused_with_87(hold.text), "no refusal with 87:\n" + hold.text)
            after = {k: hold.state[k] for k in LINE_KEYS}
            check(after == before, "the line was %s, now %s" % (before, after))
    with results.case("8250: RTS/CTS kept from an earlier open is not split by a record that sets RTS alone"):
        first = Hold(guest, ISA, "--rtscts on")
        first.close()
        second = Hold(guest, ISA, "--rts on")
        second.close()
        third = Hold(guest, ISA, "--rtscts off")
        third.close()
        check(first.state["crtscts"] == "1", "RTS/CTS on: %s" % first.state)
        check(refused_with_87(second.text) and second.state["crtscts"] == "1",
              "--rts on over a kept RTS/CTS:\n" + second.text)
        check(not refused_with_87(third.text) and third.state["crtscts"] == "0", "--rtscts off:\n" + third.text)
    with results.case("FTDI: RTS toggle (no RS-485 mode) is refused with 87, the line left as it was"):
        hold = Hold(guest, FTDI, "--baud 9600 --rtscts off")
        hold.close()
        kept = {k: hold.state[k] for k in LINE_KEYS}
        hold = Hold(guest, FTDI, "--baud 57600 --rts toggle")
        hold.close()
        check(refused_with_87(hold.text), "no refusal with 87:\n" + hold.text)
        after = {k: hold.state[k] for k in LINE_KEYS}
        check(after == kept, "the line was %s, now %s" % (kept, after))


def receive_exact(guest, path, count, settings, far_sends):
    """qev-probe recv on `path`; `far_sends(data)` sends the pattern once the read waits."""
    since = guest.start("QEV_PROBE_READY=/tmp/ready qev-probe recv %d %d %s" % (NUMBER[path], count, settings))
    guest.console.wait_for(r"^@@READING\n", since, 30)
    far_sends(pattern(count, False))
    status, text = guest.finish(since, 60)
    got = re.search(r"^@@RAISED after=(\d+)", text, re.M)
    check(status == 0 and "@@RECEIVED %d exact" % count in text,
          "%s of %d bytes arrived:\n%s" % (got.group(1) if got else "not all", count, text))


def untouched(guest, results, paths=(PCI, FTDI), when="since boot"):
    """A port that nothing configured since the kernel made it, opened with only the rate
    marked: every byte value arrives, 0x11 and 0x13 among them."""
    for path in paths:
        name = {PCI: "8250", FTDI: "FTDI"}[path]
        with results.case("%s untouched %s: an open that marks only the rate takes every byte value" % (name, when)):
            far = far_end(guest, path)
            far.drain()
            receive_exact(guest, path, 300, "--baud 115200", lambda data: check(far.write(data, 30), "not taken"))


# The 8250's clock as the kernel reports it (TIOCGSERIAL baud_base) makes each rate from a
# whole divisor: 115200 / n.
UART_RATES = [(31250, False),  # 115200 / 4 = 28800: 7.8% off
              (56000, True),   # 115200 / 2 = 57600: 2.9% off
              (7200, True),    # 115200 / 16, exact
              (115200, True)]


def rates(guest, results):
    for rate, runs in UART_RATES:
        verdict = "accepted" if runs else "refused with 87, the line left as it was"
        with results.case("8250 at %d (baud_base 115200): %s" % (rate, verdict)):
            first = Hold(guest, ISA, "--baud 9600 --data 8 --parity none --stop 1")
            first.close()
            hold = Hold(guest, ISA, "--baud %d" % rate)
            hold.close()
            if runs:
                check(not refused_with_87(hold.text) and hold.state["baud"] == str(rate), hold.text)
            else:
                check(refused_with_87(hold.text), "no refusal with 87:\n" + hold.text)
                check(hold.state["baud"] == "9600", "the line now %s" % hold.state)
    with results.case("FTDI at 31250: the chip's divisor runs it exactly, accepted"):
        hold = Hold(guest, FTDI, "--baud 31250")
        hold.close()
        check(not refused_with_87(hold.text) and hold.state["baud"] == "31250", hold.text)


# ---- data ------------------------------------------------------------------------------

def data_both_ways(guest, results):
    for path, name in ((ISA, "8250"), (FTDI, "FTDI")):
        far = far_end(guest, path)
        with results.case("%s: 16 KiB out through QEV_UART_Write in 1023-unit calls, byte-exact" % name):
            far.drain()
            since = guest.start("qev-probe send %d %d --baud 115200 --data 8 --parity none --stop 1 --xonxoff off --rtscts off"
                                % (NUMBER[path], DATA_SIZE))
            got = far.read_exactly(DATA_SIZE, 60)
            status, text = guest.finish(since, 60)
            check(status == 0 and "@@SENT %d" % DATA_SIZE in text, text)
            check(got == pattern(DATA_SIZE, True), "the far end got %d bytes, first difference at %s" % (
                len(got), next((i for i, (a, b) in enumerate(zip(got, pattern(DATA_SIZE, True))) if a != b),
                               min(len(got), DATA_SIZE))))
        with results.case("%s: 16 KiB in through QEV_UART_Read, byte-exact" % name):
            since = guest.start("qev-probe recv %d %d --baud 115200 --data 8 --parity none --stop 1 --xonxoff off --rtscts off"
                                % (NUMBER[path], DATA_SIZE))
            guest.console.wait_for(r"^@@READING\n", since, 30)
            check(far.write(pattern(DATA_SIZE, False), 60), "the guest did not take the data")
            status, text = guest.finish(since, 90)
            check(status == 0 and "@@RECEIVED %d exact" % DATA_SIZE in text, text)


# ---- exclusive use ---------------------------------------------------------------------

def exclusive_use(guest, results):
    with results.case("8250 exclusive use: a second process is refused with 5; a holder killed by SIGKILL lets go"):
        since = guest.start("qev-probe hold %d %s --until-killed & echo $! > /tmp/holder" % (NUMBER[ISA], ISA))
        guest.console.wait_for(r"^@@STATE .*\n", since, 30)
        status, second = guest.run("qev-probe hold %d %s </dev/null" % (NUMBER[ISA], ISA))
        guest.run("kill -9 $(cat /tmp/holder); wait $(cat /tmp/holder)")
        status, third = guest.run("qev-probe hold %d %s </dev/null" % (NUMBER[ISA], ISA))
        check(re.search(r"^Failed to open handle to serial device\.\nDevicePath = %s, GetLastError\(\) = 5$"
                        % re.escape(ISA), second, re.M) and "handle=invalid" in second,
              "the second open:\n" + second)
        check("@@OPENED status=0 handle=valid" in third and "@@CLOSED result=1" in third,
              "the open after the holder was killed:\n" + third)


def another_program(guest, results):
    for path, name in ((PCI, "8250 (PCI)"), (ACM, "cdc_acm")):
        with results.case("%s held by another program that takes no lock (cat): the open is refused with 5 and the "
                          "far end's bytes stay that program's; once it ends the port opens" % name):
            # Until cat has the tty open (its descriptor 3): the open below must find it there.
            guest.run("cat %s > /tmp/cat.out & echo $! > /tmp/cat; until [ -e /proc/$!/fd/3 ]; do sleep 0.1; done"
                      % path)
            status, refused = guest.run("qev-probe hold %d %s </dev/null" % (NUMBER[path], path))
            if path == PCI:
                guest.pci.write(b"for cat\n")
                time.sleep(0.5)
            status, caught = guest.run("cat /tmp/cat.out")
            guest.run("kill $(cat /tmp/cat); wait $(cat /tmp/cat)")
            status, opened = guest.run("qev-probe hold %d %s </dev/null" % (NUMBER[path], path))
            check(re.search(r"^Failed to open handle to serial device\.\nDevicePath = %s, GetLastError\(\) = 5$"
                            % re.escape(path), refused, re.M) and "handle=invalid" in refused,
                  "the open beside cat:\n" + refused)
            check(path != PCI or "for cat" in caught, "cat got:\n" + caught)
            check("@@OPENED status=0 handle=valid" in opened and "@@CLOSED result=1" in opened,
                  "the open after cat ended:\n" + opened)


# ---- qev-uart in the guest ---------------------------------------------------------------

def qev_uart_commands(guest, results):
    with results.case("qev-uart send in the guest, with settings, to the far end; the UART left as it was found"):
        guest.isa.drain()
        found = guest.isa.line()
        status, text = guest.run("qev-uart send %d 'hello, far end' --baud 57600 --data 8 --parity even --stop 2"
                                 % NUMBER[ISA])
        got = guest.isa.read_exactly(14, 10)
        line = guest.isa.line()
        check(status == 0, "qev-uart send ended with %d:\n%s" % (status, text))
        check(got == b"hello, far end", "the far end got %r" % got)
        check(found != {"baud": 57600, "cstopb": True} and line == found,
              "the far end's line: %s before, %s after" % (found, line))
    with results.case("qev-uart recv in the guest, with settings, from the far end; the UART left as it was found"):
        found = guest.pci.line()
        since = guest.start("qev-uart recv %d --count 12 --baud 38400 --stop 2 --parity odd --xonxoff off"
                            % NUMBER[PCI])
        guest.console.wait_for(r"^ParamMask\.BaudSet 1 :: Dcb\.BaudRate : 38400\n", since, 30)
        time.sleep(0.5)
        during = guest.pci.line()
        guest.pci.write(b"from the far")
        status, text = guest.finish(since, 30)
        check(status == 0 and "from the far" in text, "qev-uart recv ended with %d:\n%s" % (status, text))
        check(during == {"baud": 38400, "cstopb": True}, "the far end's line while open: %s" % during)
        check(guest.pci.line() == found, "the far end's line: %s before, %s after" % (found, guest.pci.line()))
    with results.case("qev-uart term in the guest: keys to the far end, its answer on the terminal, Ctrl-] ends"):
        guest.pci.drain()
        since = guest.start("qev-uart term %d --baud 19200 --xonxoff off" % NUMBER[PCI])
        guest.console.wait_for(r"^qev-uart: connected to port .*\n", since, 30)
        time.sleep(0.5)
        guest.console.far.write(b"typed keys")
        keys = guest.pci.read_exactly(10, 10)
        guest.pci.write(b"the answer")
        guest.console.wait_for(r"the answer", since, 15)
        guest.console.far.write(b"\x1d")
        status, text = guest.finish(since, 30)
        check(keys == b"typed keys", "the far end got %r" % keys)
        check(status == 0, "qev-uart term ended with %d:\n%s" % (status, text))

    with results.case("qev-uart term in the guest: Ctrl-T g and p set and pulse DTR and RTS on the 8250"):
        watch = "/tmp/qev-watch"
        # The watch reads the levels without opening the port (the library refuses a port
        # another program has open); without HUPCL the close before each open again lowers
        # nothing, and stty's own open leaves both lines raised, as term's first open raises them.
        guest.run("stty -F %s -hupcl" % ISA)
        since = guest.start("(qev-probe watch %s 5 > %s &) ; qev-uart term %d --dtr on --rts on --quiet"
                            % (ISA, watch, NUMBER[ISA]))
        guest.console.wait_for(r"^qev-uart: connected to port .*\n", since, 30)
        for keys, said in ((b"\x14gd", r"DTR is off \(low\)"), (b"\x14gd", r"DTR is on \(high\)"),
                           (b"\x14pr", r"RTS is on \(high\) again, after 100 ms")):
            mark = guest.console.mark()
            guest.console.far.write(keys)
            guest.console.wait_for(r"^qev-uart: %s\n" % said, mark, 30)
        guest.console.far.write(b"\x1d")
        status, text = guest.finish(since, 30)
        check(status == 0, "qev-uart term ended with %d:\n%s" % (status, text))
        _, seen = guest.run("sleep 1; cat %s" % watch)
        guest.run("stty -F %s hupcl" % ISA)
        levels = re.findall(r"^@@LINES (.*)$", seen, re.M)
        check(levels == ["dtr=1 rts=1", "dtr=0 rts=1", "dtr=1 rts=1", "dtr=1 rts=0", "dtr=1 rts=1"],
              "the levels TIOCMGET read: %s\n%s" % (levels, text))


# ---- unplugging ------------------------------------------------------------------------

def listed_paths(text):
    return [path for path, _ in parse_blocks(text)]


def replug(guest):
    """Plugs the adapter back, once QEMU has let go of the one unplugged (device_del only asks)."""
    deadline = time.monotonic() + 15
    while True:
        try:
            guest.qmp_command("device_add", driver="usb-serial", id="usb1", bus="xhci.0", chardev="usb",
                              serial=machine.FTDI_SERIAL, **{"always-plugged": True})
            return
        except machine.GuestError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


ERROR_DEVICE_NOT_CONNECTED = "0x48f"


class FtdiPlug:
    """The adapter, unplugged and plugged back through QEMU's monitor."""
    name, path, tty, write_state = "FTDI", FTDI, "ttyUSB0", "in flight"

    def __init__(self, guest):
        self.guest = guest

    def start(self):
        return self.guest.start("qev-probe unplug %d %s" % (NUMBER[FTDI], self.tty))

    def unplug_reading(self):
        time.sleep(2)  # the read is waiting by then
        self.guest.qmp_command("device_del", id="usb1")

    def plug_back(self):
        replug(self.guest)
        self.guest.console.send("")

    def ready_to_write(self):
        self.guest.console.send("")

    def unplug_writing(self, writing):
        # The emulated chip takes everything: the write is in flight, never held.
        with self.guest.ftdi.sinking():
            time.sleep(0.5)
            self.guest.qmp_command("device_del", id="usb1")
            return self.guest.console.wait_for(r"^@@(RAISED|SENT|STATUS) .*\n", writing, 60)

    def after(self):
        replug(self.guest)
        wait_for_tty(self.guest, self.tty)


def unplugging(guest, results, plug, ports=PORTS):
    """`ports`: every port listed while the device is plugged in."""
    since = plug.start()
    name = plug.name
    with results.case("%s unplugged while a read waits: it raises 0x48f, then Close succeeds at once" % name):
        guest.console.wait_for(r"^@@READING\n", since, 30)
        plug.unplug_reading()
        found = guest.console.wait_for(r"^@@(RAISED|RETURNED) .*\n", since, 30)
        closed = guest.console.wait_for(r"^@@CLOSED .*\n", since, 30)
        check(found.group(1) == "RAISED", "the read: " + found.group(0))
        check("GetOverlappedResult() for ReadFile() failed. (GetLastError() = %s)" % ERROR_DEVICE_NOT_CONNECTED
              in found.group(0), "the raise: " + found.group(0))
        check(closed.group(0).startswith("@@CLOSED result=1 status=0") and close_ms(closed.group(0)) < 1000,
              closed.group(0))
    with results.case("%s unplugged: the next listing no longer shows it" % name):
        start = guest.console.wait_for(r"^@@LISTING\n", since, 30)
        end = guest.console.wait_for(r"^@@LISTED .*\n", start.end(), 30)
        gone = listed_paths(guest.console.text[start.end():end.start()])
        check(gone == [p for p in ports if p != plug.path], "listed %s" % gone)
    with results.case("%s plugged back: listed again, under a new number, and it opens" % name):
        ask = guest.console.wait_for(r"^@@REPLUG\n", since, 30)
        plug.plug_back()
        end = guest.console.wait_for(r"^@@LISTED .*\n", ask.end(), 30)
        back = listed_paths(guest.console.text[ask.end():end.start()])
        check(back == ports, "listed %s" % back)
        # The process's table: the open's enumeration, the listing without the device, this
        # listing.
        number = len(ports) + (len(ports) - 1) + back.index(plug.path) + 1
        guest.console.send(str(number))
        opened = guest.console.wait_for(r"^@@OPENED .*\n", end.end(), 30)
        check("Opening port '%s'" % plug.path in guest.console.text[end.end():opened.end()] and
              "handle=valid" in opened.group(0), guest.console.text[end.end():opened.end()])
    with results.case("%s unplugged while a write is %s: it raises 0x48f, then Close succeeds at once"
                      % (name, plug.write_state)):
        mark = guest.console.mark()
        plug.ready_to_write()
        found = plug.unplug_writing(guest.console.wait_for(r"^@@WRITING\n", mark, 30).end())
        status, text = guest.finish(since, 30)
        text = text[text.index("@@WRITING"):]
        check(found and found.group(1) == "RAISED", "the write: %s" % (found.group(0) if found else text[-2000:]))
        check("GetOverlappedResult() for WriteFile() failed. (GetLastError() = %s)" % ERROR_DEVICE_NOT_CONNECTED
              in found.group(0), "the raise: " + found.group(0))
        closed = re.search(r"^@@CLOSED result=1 status=0 .*$", text, re.M)
        check(closed and close_ms(closed.group(0)) < 1000, text[-2000:])
        check(status == 0, "the probe ended with %d" % status)
    plug.after()


def close_ms(line):
    found = re.search(r" ms=(\d+)", line)
    check(found, "no time in " + line)
    return int(found.group(1))


def wait_for_tty(guest, tty):
    guest.run("n=0; while [ ! -e /dev/%s ] && [ $n -lt 150 ]; do sleep 0.1; n=$((n + 1)); done" % tty)


def ftdi_unplugging(guest, results):
    unplugging(guest, results, FtdiPlug(guest))
    untouched(guest, results, (FTDI,), "after a replug")


def ftdi_waited_for(guest, results):
    with results.case("qev-uart recv ttyUSB0 --wait, started with the adapter out, opens the adapter once it comes"):
        guest.qmp_command("device_del", id="usb1")
        guest.run("n=0; while [ -e %s ] && [ $n -lt 150 ]; do sleep 0.1; n=$((n + 1)); done" % FTDI)
        since = guest.start("qev-uart recv ttyUSB0 --wait --count 8")
        guest.console.wait_for(r"^qev-uart: waiting for .*\n", since, 30)
        time.sleep(2)  # some tries, each a listing of the other ports, which the library keeps
        replug(guest)
        opened = guest.console.wait_for(r"^Opening port '(.*)'\n", since, 30)
        check(opened.group(1) == FTDI, "opened %s" % opened.group(1))
        guest.console.wait_for(r"^ParamMask\.BaudSet .*\n", since, 30)
        time.sleep(0.5)
        guest.ftdi.write(b"from usb")
        status, text = guest.finish(since, 30)
        check(status == 0 and "from usb" in text, "qev-uart recv ended with %d:\n%s" % (status, text))


def guest_setup(guest, results):
    with results.case("guest: every module loads and the USB gadget binds"):
        boot = guest.console.text[:guest.console.wait_for(r"^@@READY\n", 0, 1).start()]
        failures = re.findall(r"^@@FAILED .*$", boot, re.M)
        check(not failures, "\n".join(failures))


def run_all(guest, results, scenarios, only=None):
    for scenario in scenarios:
        if only and only not in scenario.__module__ + "." + scenario.__name__:
            continue
        failed = len(results.failed)
        scenario(guest, results)
        if len(results.failed) > failed:
            guest.resync()
