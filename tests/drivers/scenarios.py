"""The scenarios, all run in one boot. Each check is one case of `Results`; a case that
raises fails and the next one runs."""

import contextlib
import re
import time
import traceback

import machine

# The guest's ports in natural order, as a fresh process numbers them: its console (the
# first ISA 16550, never opened here), the second ISA 16550 on PNP, the PCI 16550, the FTDI
# adapter on xHCI.
CONSOLE, ISA, PCI, FTDI = "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyUSB0"
NUMBER = {ISA: 2, PCI: 3, FTDI: 4}

DATA_SIZE = 16 * 1024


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

    def ask(self, line, answer, timeout=30):
        mark = self.guest.console.mark()
        self.guest.console.send(line)
        found = self.guest.console.wait_for(answer, mark, timeout)
        return found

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
        check([b[0] for b in blocks] == [CONSOLE, ISA, PCI, FTDI], "listed %s" % [b[0] for b in blocks])
        for path, fields in blocks:
            builtin = path != FTDI
            check(fields.get("PortName") == path[len("/dev/"):], "%s: %s" % (path, fields))
            check(fields.get("In System Container") == ("TRUE" if builtin else "FALSE"), "%s: %s" % (path, fields))
            check(fields.get("Restricted") == "FALSE", "%s: %s" % (path, fields))
            check(fields.get("UWP Accessible") == "TRUE", "%s: %s" % (path, fields))
    with results.case("discovery: the kernel's placeholder 8250 (type 0) exists and is left out"):
        status, text = guest.run("cat /sys/class/tty/ttyS3/type")
        check(status == 0 and text.strip() == "0", "ttyS3 type: %r" % text)
    with results.case("discovery: a user without access sees every port restricted"):
        status, text = guest.run("qev-probe as 1000 qev-uart list")
        blocks = parse_blocks(text)
        check(status == 0 and [b[0] for b in blocks] == [CONSOLE, ISA, PCI, FTDI], text)
        for path, fields in blocks:
            check(fields.get("Restricted") == "TRUE", "%s: %s" % (path, fields))
            builtin = path != FTDI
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
        guest.console.send("write 64")
        held = guest.isa.read_exactly(64, 2)
        guest.isa.write(b"\x11")
        sent = held + guest.isa.read_exactly(64 - len(held), 10)
        hold.close()
        seen = hold.state
        check(seen["ixon"] == "1" and seen["ixoff"] == "1" and seen["vstart"] == "17" and seen["vstop"] == "19",
              "the driver holds %s" % seen)
        check(held == b"", "%d bytes went out under XOFF" % len(held))
        check(sent == pattern(64, True), "after XON the far end got %r" % sent)
    with results.case("8250 XON/XOFF off again: both flags cleared"):
        hold = Hold(guest, ISA, "--xonxoff off")
        hold.close()
        check(hold.state["ixon"] == "0" and hold.state["ixoff"] == "0", "the driver holds %s" % hold.state)


def rtscts(guest, results):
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


SCENARIOS = [discovery, framing, modem_lines, xonxoff, rtscts, ftdi_refusal, data_both_ways]


def run_all(guest, results, only=None):
    for scenario in SCENARIOS:
        if only and only not in scenario.__name__:
            continue
        scenario(guest, results)
