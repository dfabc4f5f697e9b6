"""The pyserial contender of the comparison: takes one command a line on standard input and
answers on standard output, timing itself with the clocks the driver uses (perf_counter_ns for
the cost of a call, monotonic_ns, CLOCK_MONOTONIC, for moments the driver compares with its own).

    version                       -> the pyserial version
    hold PATH                     -> opens PATH at 115200 8N1 and keeps it open: "held"
    write CALLS GAP               -> on the held port, CALLS timed 1023-byte writes GAP us apart
                                     (after two untimed ones); answers the durations in ns
    release                       -> closes the held port: "released"
    read PATH SAMPLES             -> for each sample: "ready", then a read that waits without
                                     limit for the first byte and ends 10 ms after it (see
                                     read_burst); answers "<return moment> <bytes>"
    read-inter-byte PATH          -> "ready", then read(1024) with inter_byte_timeout=0.01 and no
                                     other time-out, cancelled should it still wait 500 ms later;
                                     answers "<return moment> <bytes>"
    open PATH CYCLES              -> the duration in ns of each open at 115200 8N1 and close,
                                     after two untimed ones
    list CALLS                    -> "<ports found> <ns> <ns> ..." for serial.tools.list_ports.comports()
"""
import sys
import threading
import time

import serial
import serial.tools.list_ports

WARM_UP = 2
held = None


def answer(*values):
    sys.stdout.write(" ".join(str(v) for v in values) + "\n")
    sys.stdout.flush()


def open_port(path, **options):
    return serial.Serial(path, 115200, bytesize=serial.EIGHTBITS, parity=serial.PARITY_NONE,
                         stopbits=serial.STOPBITS_ONE, **options)


def spin(us):
    end = time.perf_counter_ns() + us * 1000
    while time.perf_counter_ns() < end:
        pass


def writes(calls, gap_us):
    data = b"x" * 1023
    samples = []
    # flush() waits until the bytes have left (tcdrain), as the other contenders' writes do.
    for _ in range(WARM_UP):
        held.write(data)
        held.flush()
        spin(gap_us)
    for _ in range(calls):
        start = time.perf_counter_ns()
        held.write(data)
        held.flush()
        samples.append(time.perf_counter_ns() - start)
        spin(gap_us)
    answer(*samples)


def read_burst(port):
    # On Linux pyserial sets inter_byte_timeout only as VTIME, which its non-blocking reads
    # never consult, and its one time-out limits a whole call. The nearest it comes to "wait
    # for the first byte, end 10 ms after the last" with timeout=0.01: read(1) until a byte
    # comes (each call returns as soon as one is there), then read(1023), which takes what
    # follows for 10 ms.
    first = b""
    while not first:
        first = port.read(1)
    return first + port.read(1023)


def reads(path, samples):
    port = open_port(path, timeout=0.01)
    for _ in range(samples):
        answer("ready")
        data = read_burst(port)
        answer(time.monotonic_ns(), len(data))
    port.close()


def read_inter_byte(path):
    port = open_port(path, timeout=None, inter_byte_timeout=0.01)
    answer("ready")
    cancel = threading.Timer(0.5, port.cancel_read)
    cancel.start()
    data = port.read(1024)
    returned = time.monotonic_ns()
    cancel.cancel()
    answer(returned, len(data))
    port.close()


def opens(path, cycles):
    samples = []
    for _ in range(WARM_UP):
        open_port(path).close()
    for _ in range(cycles):
        start = time.perf_counter_ns()
        open_port(path).close()
        samples.append(time.perf_counter_ns() - start)
    answer(*samples)


def listings(calls):
    found = len(serial.tools.list_ports.comports())
    samples = []
    for _ in range(calls):
        start = time.perf_counter_ns()
        serial.tools.list_ports.comports()
        samples.append(time.perf_counter_ns() - start)
    answer(found, *samples)


def main():
    global held
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command, args = words[0], words[1:]
        if command == "version":
            answer(serial.__version__)
        elif command == "hold":
            held = open_port(args[0])
            answer("held")
        elif command == "write":
            writes(int(args[0]), int(args[1]))
        elif command == "release":
            held.close()
            answer("released")
        elif command == "read":
            reads(args[0], int(args[1]))
        elif command == "read-inter-byte":
            read_inter_byte(args[0])
        elif command == "open":
            opens(args[0], int(args[1]))
        elif command == "list":
            listings(int(args[0]))
        else:
            answer("error", "unknown command", command)


if __name__ == "__main__":
    main()
