// The least a listing of serial ports can do on Linux, written into the comparison as its
// floor: one readdir of <sys>/class/tty, a readlinkat of each entry's `device`, and for the
// entries that have one a read of `type` (the 8250 placeholders read 0) and of `uevent` (the
// node's DEVNAME). It keeps nothing, sorts nothing and opens no device.
#pragma once

namespace compare {

// The ports found, or -1 when class/tty cannot be read.
int FloorScan(const char* sys);

}  // namespace compare
