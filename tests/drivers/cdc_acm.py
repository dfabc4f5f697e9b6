"""The scenarios on the USB CDC-ACM device: cdc_acm on the host side of dummy_hcd's loopback
bus, the gadget's ttyGS0 its far end in the same guest. What the host asks of the line is
seen on the bus: usbmon's record of SET_LINE_CODING and SET_CONTROL_LINE_STATE."""

import re
import time

from scenarios import (ACM, DATA_SIZE, HELD_SIZE, LINE_KEYS, NUMBER, Hold, check, framing_cases, receive_exact,
                       refused_with_87, unplugging, wait_for_tty)

GADGET = "/sys/kernel/config/usb_gadget/g1"
FAR = "/dev/ttyGS0"
UNPLUG = "echo > %s/UDC" % GADGET
PLUG = "echo dummy_udc.0 > %s/UDC" % GADGET

# CDC's codes for what a SET_LINE_CODING carries.
STOP_CODE = {"1": 0, "1.5": 1, "2": 2}
PARITY_CODE = {"none": 0, "odd": 1, "even": 2, "mark": 3, "space": 4}
# Any rate at all goes on the bus as a number: standard ones and others.
ACM_RATES = [1200, 9600, 31250, 57600, 115200, 250000, 921600, 3000000]


def far_end_started(hold, mode, count, option=""):
    """The far end on ttyGS0 in the background, open and raw once this returns."""
    hold.shell("rm -f /tmp/far.ready; QEV_PROBE_READY=/tmp/far.ready qev-probe far %s %s %d %s & "
               "echo $! > /tmp/far.pid; while [ ! -e /tmp/far.ready ]; do sleep 0.05; done" % (FAR, mode, count, option))


def far_end_gone(guest, kill=False):
    """Until the far end has ended (killed first when asked)."""
    guest.run("%swhile kill -0 $(cat /tmp/far.pid) 2>/dev/null; do sleep 0.1; done"
              % ("kill -9 $(cat /tmp/far.pid); " if kill else ""))


def line_coding(text):
    """The last SET_LINE_CODING in usbmon's text: (rate, bCharFormat, bParityType, bDataBits)."""
    found = re.findall(r" s 21 20 0000 0000 0007 7 = ([0-9a-f]{8}) ([0-9a-f]{6})", text)
    check(found, "no SET_LINE_CODING on the bus:\n" + text)
    data = bytes.fromhex("".join(found[-1]))
    return int.from_bytes(data[:4], "little"), data[4], data[5], data[6]


def control_line_state(text):
    """The last SET_CONTROL_LINE_STATE's wValue: bit 0 DTR, bit 1 RTS."""
    found = re.findall(r" s 21 22 ([0-9a-f]{4}) 0000 0000 0", text)
    check(found, "no SET_CONTROL_LINE_STATE on the bus:\n" + text)
    return int(found[-1], 16)


def on_the_bus(hold):
    return hold.shell("grep -E ' s 21 2[02] ' /tmp/usbmon.log | tail -4")


def untouched(guest, results, when="since it was plugged in"):
    with results.case("cdc_acm untouched %s: an open that marks only the rate takes every byte value" % when):
        guest.run("rm -f /tmp/ready; (qev-probe far %s send 300 --after /tmp/ready > /dev/null &)" % FAR)
        receive_exact(guest, ACM, 300, "--baud 115200", lambda data: None)


def acm_untouched(guest, results):
    untouched(guest, results)


def framing(guest, results):
    for data, parity, stop, _ in framing_cases():
        if stop == "1.5":
            stop = "1"
        if data == 5 and stop == "2":
            continue
        baud = ACM_RATES[(data * 7 + PARITY_CODE[parity] * 3 + len(stop)) % len(ACM_RATES)]
        with results.case("cdc_acm framing on the bus: %d data bits, %s parity, %s stop bits at %d"
                          % (data, parity, stop, baud)):
            hold = Hold(guest, ACM, "--baud %d --data %d --parity %s --stop %s" % (baud, data, parity, stop))
            bus = on_the_bus(hold)
            hold.close()
            seen = hold.state
            check("@@OPENED status=0 handle=valid" in hold.text and "failed" not in hold.text, hold.text)
            check((seen["data"], seen["parity"], seen["stop"], seen["baud"]) == (str(data), parity, stop, str(baud)),
                  "the driver holds %s" % seen)
            check(line_coding(bus) == (baud, STOP_CODE[stop], PARITY_CODE[parity], data),
                  "on the bus: %s" % (line_coding(bus),))


def modem_lines(guest, results):
    for dtr in ("on", "off"):
        for rts in ("on", "off"):
            with results.case("cdc_acm modem lines on the bus: DTR %s, RTS %s" % (dtr, rts)):
                hold = Hold(guest, ACM, "--dtr %s --rts %s" % (dtr, rts))
                bus = on_the_bus(hold)
                hold.close()
                want = (1 if dtr == "on" else 0) | (2 if rts == "on" else 0)
                check(control_line_state(bus) == want, "on the bus: %#x, asked %#x" % (control_line_state(bus), want))
                check((hold.state["dtr"], hold.state["rts"]) == (str(want & 1), str(want >> 1)),
                      "TIOCMGET: %s" % hold.state)


def refusals(guest, results):
    with results.case("cdc_acm: 1.5 stop bits (the driver sends 2) are refused with 87, the line left as it was"):
        first = Hold(guest, ACM, "--baud 9600 --data 7 --parity even --stop 1")
        first.close()
        hold = Hold(guest, ACM, "--baud 19200 --data 5 --parity none --stop 1.5")
        bus = on_the_bus(hold)
        hold.close()
        check(refused_with_87(hold.text), "no refusal with 87:\n" + hold.text)
        kept = {k: first.state[k] for k in LINE_KEYS}
        check({k: hold.state[k] for k in LINE_KEYS} == kept, "the line was %s, now %s" % (kept, hold.state))
        check(line_coding(bus) == (9600, 0, 2, 7), "on the bus: %s" % (line_coding(bus),))
    with results.case("cdc_acm: XON/XOFF (the device's XOFF would hold nothing) is refused with 87, the line left as it was"):
        first = Hold(guest, ACM, "--baud 9600 --xonxoff off")
        first.close()
        hold = Hold(guest, ACM, "--baud 19200 --xonxoff on")
        hold.close()
        check(refused_with_87(hold.text), "no refusal with 87:\n" + hold.text)
        check((hold.state["ixon"], hold.state["baud"]) == ("0", "9600"), "the line now %s" % hold.state)


def data_both_ways(guest, results):
    settings = "--baud 115200 --data 8 --parity none --stop 1 --xonxoff off --rtscts off"
    with results.case("cdc_acm: 16 KiB out through QEV_UART_Write in 1023-unit calls, byte-exact"):
        status, text = guest.run("rm -f /tmp/far.ready; QEV_PROBE_READY=/tmp/far.ready qev-probe far %s recv %d & "
                                 "while [ ! -e /tmp/far.ready ]; do sleep 0.05; done; "
                                 "qev-probe send %d %d %s; wait $!" % (FAR, DATA_SIZE, NUMBER[ACM], DATA_SIZE, settings),
                                 timeout=90)
        check(status == 0 and "@@SENT %d" % DATA_SIZE in text, text)
        check("@@FAR-GOT %d exact" % DATA_SIZE in text, text)
    with results.case("cdc_acm: 16 KiB in through QEV_UART_Read, byte-exact"):
        guest.run("rm -f /tmp/ready; (qev-probe far %s send %d --after /tmp/ready > /dev/null &)" % (FAR, DATA_SIZE))
        receive_exact(guest, ACM, DATA_SIZE, settings, lambda data: None)


def held_writes(guest, results):
    with results.case("cdc_acm, the far end not reading: a 256 KiB write with RTS/CTS on stays pending, "
                      "then completes byte-exact once it reads"):
        hold = Hold(guest, ACM, "--baud 115200 --xonxoff off --rtscts on")
        far_end_started(hold, "recv", HELD_SIZE, "--on-signal")
        mark = guest.console.mark()
        guest.console.send("write-async %d" % HELD_SIZE)
        time.sleep(3)
        pending = "@@WROTE" not in guest.console.text[mark:]
        hold.shell("kill -USR1 $(cat /tmp/far.pid)")
        wrote = guest.console.wait_for(r"^@@(WROTE|RAISED|STATUS).*\n", mark, 60)
        got = guest.console.wait_for(r"^@@FAR-GOT .*\n", mark, 60)
        text = hold.close()
        far_end_gone(guest)
        check(hold.state["crtscts"] == "1", "the driver holds %s" % hold.state)
        check(pending, "the write completed while the far end did not read:\n" + text)
        check(wrote.group(1) == "WROTE", wrote.group(0))
        check(got.group(0).strip() == "@@FAR-GOT %d exact" % HELD_SIZE, got.group(0))
    with results.case("cdc_acm, the far end not reading: a close ends the held write with 995 at once"):
        hold = Hold(guest, ACM, "--baud 115200 --xonxoff off --rtscts off")
        far_end_started(hold, "recv", HELD_SIZE, "--on-signal")
        mark = guest.console.mark()
        guest.console.send("write-close %d 2000" % HELD_SIZE)
        took = guest.console.wait_for(r"^@@CLOSE-TOOK ms=(\d+)\n", mark, 60)
        closed_at = time.monotonic()
        raised = guest.console.wait_for(r"^@@(RAISED|WROTE).*\n", mark, 60)
        raised_after = time.monotonic() - closed_at
        text = hold.close()
        far_end_gone(guest, kill=True)
        check(int(took.group(1)) < 1000, "the close took %s ms" % took.group(1))
        check(re.search(r"^@@RAISED after=\d+ .*GetLastError\(\) = 0x3e3\)$", raised.group(0), re.M),
              "the write did not end as aborted:\n" + text)
        check(raised_after < 1.0, "the write raised %.1f s after the close" % raised_after)
    with results.case("cdc_acm: the port opens again once the far end is gone"):
        deadline = time.monotonic() + 40
        while True:
            hold = Hold(guest, ACM, "--baud 9600")
            hold.close()
            if "handle=valid" in hold.text or time.monotonic() > deadline:
                break
            time.sleep(1)
        check("@@OPENED status=0 handle=valid" in hold.text, hold.text)


class AcmPlug:
    """The gadget, unplugged and plugged back by unbinding it from its UDC in the guest."""
    name, path, tty, write_state = "cdc_acm", ACM, "ttyACM0", "held"

    def __init__(self, guest):
        self.guest = guest

    def start(self):
        return self.guest.start("rm -f /tmp/ready; ((while [ ! -e /tmp/ready ]; do sleep 0.1; done; sleep 2; %s) &); "
                                "QEV_PROBE_READY=/tmp/ready qev-probe unplug %d %s" % (UNPLUG, NUMBER[ACM], self.tty))

    def unplug_reading(self):
        pass  # the guest unplugs it 2 s after the read waits

    def plug_back(self):
        self.guest.console.send("!" + PLUG)
        self.guest.console.send("")

    def ready_to_write(self):
        # A far end that does not read holds the write; the gadget goes 3 s into it.
        self.guest.console.send("!rm -f /tmp/far.ready; QEV_PROBE_READY=/tmp/far.ready qev-probe far %s recv 1 "
                                "--on-signal & echo $! > /tmp/far.pid; while [ ! -e /tmp/far.ready ]; do sleep 0.05; "
                                "done; (sleep 3; %s) &" % (FAR, UNPLUG))
        self.guest.console.send("")

    def unplug_writing(self, writing):
        return self.guest.console.wait_for(r"^@@(RAISED|SENT|STATUS) .*\n", writing, 60)

    def after(self):
        far_end_gone(self.guest, kill=True)
        self.guest.run(PLUG)
        wait_for_tty(self.guest, self.tty)


def acm_unplugging(guest, results):
    unplugging(guest, results, AcmPlug(guest))
    untouched(guest, results, "after a replug")
