#!/usr/bin/env python3
"""QEV_UART_Read's return after the last byte on the real 8250 in the drivers stage's guest.

Boots the guest as the drivers stage does (build/default must hold qev-uart and qev-probe) and
runs `qev-probe latency` on the PNP 16550 at 115200 8N1. For each sample the guest's read
waits; 20 ms later the host writes a 5-byte burst to the line's far end; once the read returns
the guest sends one byte back on the library's own descriptor. Host clock, from the return of
the burst's write to the byte back, less exactly the one-second pause a read with data makes
(whatever it oversleeps counts; the pause itself, timed inside the call by the probe's own
clock_nanosleep, is printed beside), less the median way there and back measured by as many
raw echoes (poll, read, the byte back at once). The guest runs under TCG emulation, so its figures are not a
machine's: the pseudo-terminal figure in docs/BENCHMARKS.md is the one on real hardware.

usage: bench/drivers/read_return.py [SAMPLES]"""

import os
import re
import statistics
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tests", "drivers"))

import guest_image  # noqa: E402
import machine  # noqa: E402

ISA, NUMBER = "/dev/ttyS1", 2
PAUSE = 1.0  # what every QEV_UART_Read that delivers data pauses, in seconds


def one_way(guest, ready, answer, since):
    """Waits for `ready`, writes the burst 20 ms later, returns (seconds to the byte back, line)."""
    found = guest.console.wait_for(r"^@@%s\n" % ready, since, 30)
    time.sleep(0.02)
    guest.isa.drain()
    guest.isa.write(b"burst")
    sent = time.monotonic()
    back = guest.isa.read_exactly(1, 10)
    took = time.monotonic() - sent
    if back != b"!":
        raise machine.GuestError("no byte back, got %r" % back)
    line = guest.console.wait_for(r"^@@%s.*\n" % answer, found.end(), 30)
    return took, line.group(0), line.end()


def main():
    samples = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    build = os.path.join(root, "build", "default")
    work = os.path.join(build, "bench", "drivers")
    os.makedirs(work, exist_ok=True)
    kernel, modules = guest_image.prepare_kernel(os.path.join(build, "tests", "drivers", "guest", "kernel"))
    initramfs = guest_image.build_initramfs(
        os.path.join(work, "initramfs.cpio"), os.path.join(root, "tests", "drivers", "guest", "init.sh"), modules,
        [os.path.join(build, "tools", "qev-uart", "qev-uart"), os.path.join(build, "tests", "drivers", "qev-probe")])
    guest = machine.Machine(work, kernel, initramfs)
    try:
        guest.boot(90)
        since = guest.start("qev-probe latency %d %s %d --baud 115200 --data 8 --parity none --stop 1 "
                            "--xonxoff off --rtscts off" % (NUMBER, ISA, samples))
        reads, echoes, pauses = [], [], []
        for _ in range(samples):
            took, line, since = one_way(guest, "LAT-READY", "LAT ", since)
            pauses.append(int(re.search(r"slept_us=(\d+)", line).group(1)) / 1e6)
            reads.append(took - PAUSE)
        for _ in range(samples):
            took, _, since = one_way(guest, "ECHO-READY", "ECHO", since)
            echoes.append(took)
        guest.finish(since, 30)
    finally:
        guest.stop()
    way = statistics.median(echoes)
    extra = sorted(r - way for r in reads)
    p95 = extra[min(len(extra) - 1, int(round(0.95 * (len(extra) - 1))))]
    print("8250 in the guest (TCG), 115200 8N1, %d samples:" % samples)
    print("  read return after the last byte, less exactly 1,000 ms: median %.2f ms, 95th percentile %.2f ms"
          % (statistics.median(extra) * 1e3, p95 * 1e3))
    print("  the pause, timed inside the call: median %.2f ms" % (statistics.median(pauses) * 1e3))
    print("  the way there and back taken out (raw echo): median %.1f ms" % (way * 1e3))


if __name__ == "__main__":
    main()
