// The least a listing of serial ports can do on Linux, written into the comparison as its
// floors. They keep nothing, sort nothing and open no device.
#pragma once

namespace compare {

// One readdir of <sys>/devices/virtual/tty and one of class/tty; of each class/tty entry not
// registered there (a tty with no parent device always is, and none of them is a port), a
// readlinkat of its `device` and, for the entries that have one, a read of `type` (the 8250
// placeholders read 0) and of `uevent` (the node's DEVNAME). The ports found, or -1 when
// class/tty cannot be read. What an open by port number must scan at the least.
int LeanFloorScan(const char* sys);

// What the report needs, and no more: the lean scan, and of each port the `subsystem` link of
// its device (the first bus up the chain, which decides the container flag) and the access
// check of its node under `dev`; the report blocks formatted into one buffer and written to
// standard output in one write. The ports found, or -1.
int FloorListing(const char* sys, const char* dev);

}  // namespace compare
