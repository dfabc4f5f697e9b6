// The least a listing of serial ports can do on Linux, written into the comparison as its
// floors. Both look at an entry of <sys>/class/tty with a readlinkat of its `device` and, for
// the entries that have one, a read of `type` (the 8250 placeholders read 0) and of `uevent`
// (the node's DEVNAME). They keep nothing, sort nothing and open no device.
#pragma once

namespace compare {

// Every entry of class/tty is looked at. The ports found, or -1 when class/tty cannot be read.
int FloorScan(const char* sys);

// One readdir more, of <sys>/devices/virtual/tty, and only the class/tty entries not
// registered there are looked at: a tty with no parent device is always registered there,
// and none of them is a port. The ports found, or -1.
int LeanFloorScan(const char* sys);

}  // namespace compare
