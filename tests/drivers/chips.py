"""The scenarios on the USB-serial chips most adapters carry, each run by its own kernel driver:
cp210x, ch341 and pl2303 (three chip types). Each chip is qev-chip in the guest on FunctionFS,
bound in turn to dummy_hcd's second UDC as ttyUSB1; it writes the line as the chip holds it
to /tmp/CHIP.state, so each scenario checks what the chip runs, not only what the driver says."""

import collections
import json
import re
import time

import scenarios
from scenarios import (DATA_SIZE, HELD_SIZE, LINE_KEYS, Hold, check, receive_exact, refused_with_87, unplugging,
                       wait_for_tty)

TTY = "ttyUSB1"
PATH = "/dev/" + TTY
PORTS = scenarios.PORTS + [PATH]
# Only while a chip is plugged in: after every port of the stage.
scenarios.NUMBER[PATH] = len(PORTS)
UDC = "dummy_udc.1"

Chip = collections.namedtuple("Chip", "name driver vid pid serial product runs_1_5 rtscts xonxoff rates_off full")
# What each driver carries out, as the chip shows it: 1.5 stop bits (cp210x sends 2 for any
# CSTOPB, ch341 writes its LCR with 2), RTS/CTS (the chip's own: the 6.1 ch341 sends its chip
# none), XON/XOFF (the chip's: "any" characters and with RTS/CTS on too on cp210x, "dc1-dc3"
# alone and without RTS/CTS on pl2303, "none" on ch341 and on a PL2303H, which pl2303 never
# switches on), and a rate the chip runs more than 3% off with what it runs instead, where
# there is one. The PL2303G differs from the TA in its requests, its rates and its flow
# register only, the H in its type: they run the scenarios on those (not `full`).
CHIPS = [
    Chip("cp2102", "cp210x", "10c4", "ea60", "QEV-CP-0001", "QEV CP2102", False, True, "any", (31250, 38400), True),
    Chip("ch340", "ch341-uart", "1a86", "7523", "QEV-CH-0001", "QEV CH340", False, False, "none", (2500000, 2000000),
         True),
    Chip("pl2303ta", "pl2303", "067b", "2303", "QEV-PL-0001", "QEV PL2303TA", True, True, "dc1-dc3", None, True),
    Chip("pl2303g", "pl2303", "067b", "23d3", "QEV-PG-0001", "QEV PL2303G", True, True, "dc1-dc3", None, False),
    Chip("pl2303h", "pl2303", "067b", "2303", "QEV-PH-0001", "QEV PL2303H", True, True, "none", None, False),
]

# Every byte size, parity and stop-bit setting, each at a rate every chip runs within 1%.
FRAMING = [(5, "none", "1.5", 2400), (5, "space", "1", 9600), (6, "odd", "1", 19200), (6, "even", "2", 38400),
           (7, "mark", "2", 57600), (7, "space", "1", 115200), (8, "even", "1", 230400), (8, "odd", "2", 460800),
           (8, "mark", "1", 921600), (8, "none", "1", 1200)]


def gadget(chip):
    return "/sys/kernel/config/usb_gadget/" + chip.name


def plug(guest, chip):
    guest.run("echo %s > %s/UDC" % (UDC, gadget(chip)))
    wait_for_tty(guest, TTY)


def unplug(guest, chip):
    guest.run("echo > %s/UDC; n=0; while [ -e /dev/%s ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done"
              % (gadget(chip), TTY))


def chip_line(guest, chip):
    """The line as the chip holds it now."""
    status, text = guest.run("cat /tmp/%s.state" % chip.name)
    found = re.search(r"^baud=.*$", text, re.M)
    check(status == 0 and found, "no chip state: " + text)
    return dict(w.split("=", 1) for w in found.group(0).split())


def shell_chip_line(hold, chip):
    text = hold.shell("cat /tmp/%s.state" % chip.name)
    found = re.search(r"^baud=.*$", text, re.M)
    check(found, "no chip state: " + text)
    return dict(w.split("=", 1) for w in found.group(0).split())


def command(chip, words):
    return "echo %s > /tmp/%s.state.ctl" % (words, chip.name)


def far(chip):
    return "/tmp/%s.far" % chip.name


def rates_since(guest, chip, mark):
    """The rates the chip was set to after the log's line `mark`."""
    status, text = guest.run("tail -n +%d /tmp/%s.state.log | grep '^BAUD'" % (mark + 1, chip.name))
    return [int(r) for r in re.findall(r"^BAUD (\d+)$", text, re.M)]


def log_lines(guest, chip):
    status, text = guest.run("wc -l < /tmp/%s.state.log" % chip.name)
    return int(re.search(r"\d+", text).group(0))


def restate(hold):
    """The probe's report of the driver's line once more, after the chip's interrupt came."""
    mark = hold.guest.console.mark()
    hold.guest.console.send("state")
    found = hold.guest.console.wait_for(r"^@@STATE .*\n", mark, 30)
    return scenarios.state(found.group(0))


def near(asked, running, percent):
    return abs(running - asked) * 100 <= asked * percent


# ---- the scenarios, in the order each chip runs them ---------------------------------------

def listing(guest, results, chip):
    with results.case("%s: listed with its VID:PID, serial, location and name, not in the system container" % chip.name):
        status, text = guest.run("qev-uart list --json")
        ports = json.loads(text)
        check(status == 0 and [p["path"] for p in ports] == PORTS, text)
        mine = ports[-1]
        reading = mine["qev_uart_reading"]
        check((reading["vid"], reading["pid"], reading["serial_number"], reading["location"], reading["description"]) ==
              (chip.vid, chip.pid, chip.serial, "4-1:1.0", chip.product), "reads as %s" % reading)
        check(mine["in_system_container"] is False and mine["port_name"] == TTY, "listed as %s" % mine)
        status, text = guest.run("basename $(readlink /sys/class/tty/%s/device/driver)" % TTY)
        check(text.strip() == chip.driver, "the kernel's driver for %s: %s" % (TTY, text))


def untouched(guest, results, chip, when):
    with results.case("%s untouched %s: an open that marks only the rate takes every byte value" % (chip.name, when)):
        guest.run("rm -f /tmp/ready; (qev-probe far %s send 300 --after /tmp/ready > /dev/null &)" % far(chip))
        receive_exact(guest, PATH, 300, "--baud 115200", lambda data: None)


def framing(guest, results, chip):
    for data, parity, stop, baud in FRAMING:
        if stop == "1.5" and not chip.runs_1_5:
            continue
        with results.case("%s framing as the chip runs it: %d data bits, %s parity, %s stop bits at %d"
                          % (chip.name, data, parity, stop, baud)):
            hold = Hold(guest, PATH, "--baud %d --data %d --parity %s --stop %s" % (baud, data, parity, stop))
            line = shell_chip_line(hold, chip)
            hold.close()
            seen = hold.state
            check("@@OPENED status=0 handle=valid" in hold.text and "failed" not in hold.text, hold.text)
            check((seen["data"], seen["parity"], seen["stop"], seen["baud"]) == (str(data), parity, stop, str(baud)),
                  "the driver holds %s" % seen)
            check((line["data"], line["parity"], line["stop"]) == (str(data), parity, stop) and
                  near(baud, int(line["baud"]), 1), "the chip runs %s" % line)


def modem_lines(guest, results, chip):
    for dtr in ("on", "off"):
        for rts in ("on", "off"):
            with results.case("%s modem lines: DTR %s, RTS %s, the inputs wired back from them read back"
                              % (chip.name, dtr, rts)):
                hold = Hold(guest, PATH, "--baud 9600 --rtscts off --dtr %s --rts %s" % (dtr, rts))
                line = shell_chip_line(hold, chip)
                seen = restate(hold)
                hold.close()
                want = ("1" if dtr == "on" else "0", "1" if rts == "on" else "0")
                check((line["dtr"], line["rts"]) == want, "the chip holds %s" % line)
                check((seen["dtr"], seen["rts"]) == want, "TIOCMGET: %s" % seen)
                check((seen["dsr"], seen["cts"]) == want, "the inputs read back: %s" % seen)


def far_started(hold, chip, mode, count):
    hold.shell("rm -f /tmp/far.ready; QEV_PROBE_READY=/tmp/far.ready qev-probe far %s %s %d & "
               "echo $! > /tmp/far.pid; while [ ! -e /tmp/far.ready ]; do sleep 0.05; done" % (far(chip), mode, count))


def far_gone(guest, kill=False):
    guest.run("%swhile kill -0 $(cat /tmp/far.pid) 2>/dev/null; do sleep 0.1; done"
              % ("kill -9 $(cat /tmp/far.pid); " if kill else ""))


def held_then_sent(guest, hold, chip, hold_command, release_command, count):
    """A write of `count` bytes while `hold_command` holds the chip's output: (pending while
    held, nothing out meanwhile, WROTE after `release_command`, all of it at the far end)."""
    far_started(hold, chip, "recv", count)
    hold.shell(hold_command)
    mark = guest.console.mark()
    guest.console.send("write-async %d" % count)
    time.sleep(1.5)
    pending = "@@WROTE" not in guest.console.text[mark:]
    early = "@@FAR-GOT" in guest.console.text[mark:]
    hold.shell(release_command)
    wrote = guest.console.wait_for(r"^@@(WROTE|RAISED|STATUS).*\n", mark, 60)
    got = guest.console.wait_for(r"^@@FAR-GOT .*\n", mark, 60)
    return pending, early, wrote.group(1), got.group(0).strip()


def flow_control(guest, results, chip):
    if not chip.rtscts:
        return
    with results.case("%s RTS/CTS run by the chip: CTS low holds a 2048-byte write, CTS high sends it all" % chip.name):
        hold = Hold(guest, PATH, "--baud 115200 --xonxoff off --rtscts on")
        line = shell_chip_line(hold, chip)
        pending, early, wrote, got = held_then_sent(guest, hold, chip, command(chip, "cts 0"), command(chip, "cts 1"), 2048)
        hold.close()
        far_gone(guest)
        check(hold.state["crtscts"] == "1" and line["rtscts"] == "1", "driver %s, chip %s" % (hold.state, line))
        check(pending and not early, "the write went on while CTS was low")
        check(wrote == "WROTE" and got == "@@FAR-GOT 2048 exact", "%s, %s" % (wrote, got))
    if chip.xonxoff == "none":
        return
    with results.case("%s XON/XOFF run by the chip: the far end's XOFF holds a 2048-byte write, XON sends it all"
                      % chip.name):
        hold = Hold(guest, PATH, "--baud 115200 --rtscts off --xonxoff on")
        line = shell_chip_line(hold, chip)
        pending, early, wrote, got = held_then_sent(guest, hold, chip, "printf '\\023' > %s" % far(chip),
                                                    "printf '\\021' > %s" % far(chip), 2048)
        hold.close()
        far_gone(guest)
        check(hold.state["ixon"] == "1" and line["xonxoff"] == "1", "driver %s, chip %s" % (hold.state, line))
        check(pending and not early, "the write went on after XOFF")
        check(wrote == "WROTE" and got == "@@FAR-GOT 2048 exact", "%s, %s" % (wrote, got))
    if chip.xonxoff == "any":
        with results.case("%s XON/XOFF with ^A and ^B as XON and XOFF, together with RTS/CTS: ^B holds a write, ^A "
                          "sends it all" % chip.name):
            guest.run("stty -F %s start ^A stop ^B" % PATH)
            hold = Hold(guest, PATH, "--baud 115200 --rtscts on --xonxoff on")
            line = shell_chip_line(hold, chip)
            pending, early, wrote, got = held_then_sent(guest, hold, chip, "printf '\\002' > %s" % far(chip),
                                                        "printf '\\001' > %s" % far(chip), 2048)
            hold.close()
            far_gone(guest)
            guest.run("stty -F %s start ^Q stop ^S" % PATH)
            check((line["rtscts"], line["xonxoff"]) == ("1", "1"), "the chip runs %s" % line)
            check(pending and not early, "the write went on after ^B")
            check(wrote == "WROTE" and got == "@@FAR-GOT 2048 exact", "%s, %s" % (wrote, got))
    with results.case("%s: RTS/CTS and XON/XOFF off again, the chip runs neither" % chip.name):
        hold = Hold(guest, PATH, "--rtscts off --xonxoff off")
        line = shell_chip_line(hold, chip)
        hold.close()
        check((line["rtscts"], line["xonxoff"]) == ("0", "0"), "the chip runs %s" % line)


def data_both_ways(guest, results, chip):
    modes = [("8N1", "--parity none")]
    if chip.driver == "cp210x":
        # Parity checking on turns on the chip's embedded events: 0xEC comes escaped.
        modes.append(("8E1 with parity checking", "--parity even"))
    for label, parity in modes:
        settings = "--baud 115200 --data 8 %s --stop 1 --xonxoff off --rtscts off" % parity
        with results.case("%s %s: 16 KiB out through QEV_UART_Write, byte-exact at the far end" % (chip.name, label)):
            status, text = guest.run("rm -f /tmp/far.ready; QEV_PROBE_READY=/tmp/far.ready qev-probe far %s recv %d & "
                                     "while [ ! -e /tmp/far.ready ]; do sleep 0.05; done; "
                                     "qev-probe send %d %d %s; wait $!"
                                     % (far(chip), DATA_SIZE, scenarios.NUMBER[PATH], DATA_SIZE, settings), timeout=90)
            check(status == 0 and "@@SENT %d" % DATA_SIZE in text and "@@FAR-GOT %d exact" % DATA_SIZE in text, text)
        with results.case("%s %s: 16 KiB of every byte value in through QEV_UART_Read, byte-exact" % (chip.name, label)):
            mark = log_lines(guest, chip)
            guest.run("rm -f /tmp/ready; (qev-probe far %s send %d --after /tmp/ready > /dev/null &)" % (far(chip), DATA_SIZE))
            receive_exact(guest, PATH, DATA_SIZE, settings, lambda data: None)
            if parity != "--parity none":
                # EMBED_EVENTS with 0xEC: the chip escaped every 0xEC it sent.
                status, text = guest.run("tail -n +%d /tmp/%s.state.log | grep -c '^REQ 41 15 00ec '" % (mark + 1, chip.name))
                check(text.strip() != "0", "the driver never turned the chip's event mode on")


def held_writes(guest, results, chip):
    with results.case("%s: a 1023-byte write completes only once the chip has taken its bytes" % chip.name):
        hold = Hold(guest, PATH, "--baud 115200 --xonxoff off --rtscts off")
        pending, early, wrote, got = held_then_sent(guest, hold, chip, command(chip, "stall 1"), command(chip, "stall 0"),
                                                    1023)
        hold.close()
        far_gone(guest)
        check(pending and not early, "the write completed while the chip took nothing")
        check(wrote == "WROTE" and got == "@@FAR-GOT 1023 exact", "%s, %s" % (wrote, got))
    with results.case("%s: a close ends a write the chip holds with 995 at once, and the port opens again" % chip.name):
        hold = Hold(guest, PATH, "--baud 115200 --xonxoff off --rtscts off")
        hold.shell(command(chip, "stall 1"))
        mark = guest.console.mark()
        guest.console.send("write-close %d 2000" % HELD_SIZE)
        took = guest.console.wait_for(r"^@@CLOSE-TOOK ms=(\d+)\n", mark, 60)
        raised = guest.console.wait_for(r"^@@(RAISED|WROTE).*\n", mark, 60)
        text = hold.close()
        guest.run(command(chip, "stall 0") + "; sleep 0.5; " + command(chip, "flush"))
        again = Hold(guest, PATH, "--baud 9600")
        again.close()
        check(int(took.group(1)) < 1000, "the close took %s ms" % took.group(1))
        check(re.search(r"^@@RAISED after=\d+ .*GetLastError\(\) = 0x3e3\)$", raised.group(0), re.M),
              "the write did not end as aborted:\n" + text)
        check("@@OPENED status=0 handle=valid" in again.text, again.text)


class ChipPlug:
    """The chip, unplugged and plugged back by unbinding its gadget from the UDC."""
    path, tty, write_state = PATH, TTY, "held"

    def __init__(self, guest, chip):
        self.guest = guest
        self.chip = chip
        self.name = chip.name

    def start(self):
        return self.guest.start("rm -f /tmp/ready; ((while [ ! -e /tmp/ready ]; do sleep 0.1; done; sleep 2; "
                                "echo > %s/UDC) &); QEV_PROBE_READY=/tmp/ready qev-probe unplug %d %s"
                                % (gadget(self.chip), scenarios.NUMBER[PATH], TTY))

    def unplug_reading(self):
        pass  # the guest unplugs it 2 s after the read waits

    def plug_back(self):
        self.guest.console.send("!echo %s > %s/UDC" % (UDC, gadget(self.chip)))
        self.guest.console.send("")

    def ready_to_write(self):
        # The chip takes nothing: the write is held when the gadget goes, 3 s into it.
        self.guest.console.send("!%s; (sleep 3; echo > %s/UDC) &" % (command(self.chip, "stall 1"), gadget(self.chip)))
        self.guest.console.send("")

    def unplug_writing(self, writing):
        return self.guest.console.wait_for(r"^@@(RAISED|SENT|STATUS) .*\n", writing, 60)

    def after(self):
        self.guest.run("%s; %s; echo %s > %s/UDC" % (command(self.chip, "stall 0"), command(self.chip, "flush"), UDC,
                                                     gadget(self.chip)))
        wait_for_tty(self.guest, TTY)


def refusals(guest, results, chip, only="", kernel=""):
    """What the driver does not carry out: refused with 87, the line (the chip's too) as it was;
    with `only`, the rows whose names hold it, named as on `kernel`."""
    # (what, the settings, the XON and XOFF characters the line holds)
    refused = []
    if not chip.runs_1_5:
        refused.append(("1.5 stop bits (the driver sends 2)", "--data 5 --parity none --stop 1.5", "^Q ^S"))
    if not chip.rtscts:
        refused.append(("RTS/CTS (the driver sends the chip nothing)", "--rtscts on", "^Q ^S"))
    if chip.xonxoff == "none":
        refused.append(("XON/XOFF (nothing holds the output on XOFF)", "--xonxoff on", "^Q ^S"))
    if chip.xonxoff == "dc1-dc3":
        refused.append(("XON/XOFF with ^A and ^B (the chip's is DC1/DC3 alone)", "--rtscts off --xonxoff on", "^A ^B"))
        refused.append(("XON/XOFF with RTS/CTS (the driver switches RTS/CTS on alone)", "--rtscts on --xonxoff on",
                        "^Q ^S"))
    if chip.rates_off:
        refused.append(("%d (the chip runs %d)" % chip.rates_off, "--baud %d" % chip.rates_off[0], "^Q ^S"))
    for name, setting, chars in (row for row in refused if only in row[0]):
        with results.case("%s%s: %s is refused with 87, the line and the chip left as they were"
                          % (chip.name, kernel, name)):
            guest.run("stty -F %s start %s stop %s" % ((PATH,) + tuple(chars.split())))
            first = Hold(guest, PATH, "--baud 9600 --data 7 --parity even --stop 1 --rtscts off --xonxoff off")
            first.close()
            before = chip_line(guest, chip)
            mark = log_lines(guest, chip)
            hold = Hold(guest, PATH, "--baud 19200 " + setting if "--baud" not in setting else setting)
            hold.close()
            after = chip_line(guest, chip)
            ran = rates_since(guest, chip, mark)
            guest.run("stty -F %s start ^Q stop ^S" % PATH)
            check(refused_with_87(hold.text), "no refusal with 87:\n" + hold.text)
            kept = {k: first.state[k] for k in LINE_KEYS}
            check({k: hold.state[k] for k in LINE_KEYS} == kept, "the line was %s, now %s" % (kept, hold.state))
            keys = ("baud", "data", "parity", "stop", "rtscts", "xonxoff")
            check({k: after[k] for k in keys} == {k: before[k] for k in keys},
                  "the chip ran %s, now %s" % (before, after))
            # Where the driver lets the library tell beforehand, the chip never ran it.
            if chip.rates_off and chip.driver == "ch341-uart":
                check(chip.rates_off[1] not in ran, "the chip ran %s meanwhile" % ran)


    kept = "XON/XOFF and RTS/CTS a program set are kept by an open that marks only the rate"
    if (not chip.rtscts or chip.xonxoff != "any") and only in kept:
        with results.case("%s%s: %s" % (chip.name, kernel, kept)):
            guest.run("stty -F %s raw ixon crtscts" % PATH)
            hold = Hold(guest, PATH, "--baud 9600")
            hold.close()
            guest.run("stty -F %s -ixon -crtscts" % PATH)
            check(not refused_with_87(hold.text) and (hold.state["ixon"], hold.state["crtscts"]) == ("1", "1"),
                  hold.text)


def run_chip(guest, results, chip):
    plug(guest, chip)
    try:
        guest.run(command(chip, "flush"))
        untouched(guest, results, chip, "since it was plugged in")
        every = (listing, framing, flow_control, refusals)
        for scenario in every + ((modem_lines, data_both_ways, held_writes) if chip.full else ()):
            failed = len(results.failed)
            scenario(guest, results, chip)
            if len(results.failed) > failed:
                guest.resync()
        if chip.full:
            unplugging(guest, results, ChipPlug(guest, chip), PORTS)
            untouched(guest, results, chip, "after a replug")
    finally:
        # The next chip takes the UDC.
        guest.resync()
        unplug(guest, chip)


def cp210x(guest, results):
    run_chip(guest, results, CHIPS[0])


def ch341(guest, results):
    run_chip(guest, results, CHIPS[1])


def pl2303_ta(guest, results):
    run_chip(guest, results, CHIPS[2])


def pl2303_g(guest, results):
    run_chip(guest, results, CHIPS[3])


def pl2303_h(guest, results):
    run_chip(guest, results, CHIPS[4])


def ch341_later_kernel(guest, results):
    """The CH340 on a later kernel than the stage's first (Debian's 6.12), whose ch341 still
    writes no flow register for CRTSCTS: RTS/CTS refused there too."""
    chip = CHIPS[1]
    plug(guest, chip)
    try:
        guest.run(command(chip, "flush"))
        status, release = guest.run("uname -r")
        refusals(guest, results, chip, "RTS/CTS", " on " + release.strip())
    finally:
        guest.resync()
        unplug(guest, chip)
