#!/usr/bin/env python3
"""The real-driver stage: boots one QEMU guest on Debian's kernel and runs every scenario in
that boot against the kernel's own 8250, FTDI, CDC-ACM and USB-serial chips' drivers (then a
second guest on a later kernel for what turns on its release); the far ends of the UART
and FTDI lines are pty masters held here, the CDC-ACM device's the USB gadget's tty in the guest. Prints "N passed, N failed"; exits 77 (skipped) only when QEMU cannot run."""

import argparse
import os
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cdc_acm  # noqa: E402
import chips  # noqa: E402
import guest_image  # noqa: E402
import machine  # noqa: E402
import scenarios  # noqa: E402

# In this order: the ports that nothing has configured yet come first, and the unplugging
# last on each USB device; the USB-serial chips, plugged in one at a time, after all of them.
SCENARIOS = [scenarios.guest_setup, scenarios.discovery, scenarios.untouched, cdc_acm.acm_untouched,
             scenarios.framing, scenarios.modem_lines, scenarios.xonxoff, scenarios.rtscts, scenarios.ftdi_refusal,
             scenarios.refusals, scenarios.rates, scenarios.data_both_ways, scenarios.exclusive_use,
             scenarios.another_program,
             scenarios.qev_uart_commands,
             cdc_acm.framing, cdc_acm.modem_lines, cdc_acm.refusals, cdc_acm.data_both_ways, cdc_acm.held_writes,
             cdc_acm.acm_unplugging, scenarios.ftdi_unplugging, scenarios.ftdi_waited_for,
             chips.cp210x, chips.ch341, chips.pl2303_ta, chips.pl2303_g, chips.pl2303_h]

# A second boot on a later kernel (Debian's 6.12), for what turns on the kernel's release: its
# ch341 still writes no flow register for CRTSCTS.
LATER_KERNEL = "linux-image-6.12-amd64"
LATER_SCENARIOS = [scenarios.guest_setup, chips.ch341_later_kernel]

SKIP = 77


def qemu_usable():
    """Why QEMU cannot run here, or None."""
    if shutil.which("qemu-system-x86_64") is None:
        return "qemu-system-x86_64 is not installed"
    done = subprocess.run(["qemu-system-x86_64", "-accel", "tcg", "-machine", "none", "-display", "none",
                           "-nodefaults", "-S", "-no-reboot", "-qmp", "stdio"],
                          input='{"execute":"qmp_capabilities"}\n{"execute":"quit"}\n',
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        return "qemu-system-x86_64 does not start: " + (done.stderr.strip() or "status %d" % done.returncode)
    return None


def boot_and_run(work, meta, init, programs, scenario_list, results, only):
    """One guest on the kernel `meta` stands for, the scenarios run in it."""
    os.makedirs(work, exist_ok=True)
    start = time.monotonic()
    kernel, modules = guest_image.prepare_kernel(os.path.join(work, "kernel"), meta)
    initramfs = guest_image.build_initramfs(os.path.join(work, "initramfs.cpio"), init, modules, programs)
    print("guest on %s prepared in %.1f s" % (meta, time.monotonic() - start), flush=True)
    guest = machine.Machine(work, kernel, initramfs)
    try:
        print("guest up in %.1f s" % guest.boot(90), flush=True)
        scenarios.run_all(guest, results, scenario_list, only)
    except machine.GuestError:
        results.failed.append("the guest on " + meta)
        traceback.print_exc()
    finally:
        guest.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True, help="folder for the cached kernel, the initramfs and the logs")
    parser.add_argument("--init", required=True)
    parser.add_argument("--qev-uart", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--chip", required=True, help="the USB-serial chips' emulator")
    parser.add_argument("--only", help="run only the scenarios whose names contain this")
    args = parser.parse_args()

    why = qemu_usable()
    if why:
        print("SKIPPED: " + why)
        return SKIP

    start = time.monotonic()
    results = scenarios.Results()
    programs = [args.qev_uart, args.probe, args.chip]
    for work, meta, scenario_list in ((args.work, "linux-image-amd64", SCENARIOS),
                                      (os.path.join(args.work, "later"), LATER_KERNEL, LATER_SCENARIOS)):
        if args.only and not any(args.only in s.__module__ + "." + s.__name__ for s in scenario_list[1:]):
            continue
        boot_and_run(work, meta, args.init, programs, scenario_list, results, args.only)
    print("logs: %s" % args.work)
    print("%d passed, %d failed (%.0f s)" % (len(results.passed), len(results.failed), time.monotonic() - start))
    for name in results.failed:
        print("FAILED: " + name)
    return 0 if not results.failed and results.passed else 1


if __name__ == "__main__":
    sys.exit(main())
