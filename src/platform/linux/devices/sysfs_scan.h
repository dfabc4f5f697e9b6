// The serial ports sysfs knows of: the entries of <sys>/class/tty that belong to a device,
// less the 8250 driver's placeholders and the virtual ttys. Both roots are parameters so the
// same code runs over the real /sys and /dev and over a test's synthetic trees.
#pragma once

#include "platform/linux/devices/sysfs_read.h"

#include <optional>
#include <string>
#include <vector>

namespace posix {

struct SysfsRoots {
    std::string sys;  // "/sys"
    std::string dev;  // "/dev"
};

struct SerialTty {
    std::string name;    // the class/tty entry: "ttyUSB0"
    std::string node;    // the device node: <dev>/ + the entry's DEVNAME
    std::string device;  // canonical path of the directory its `device` link leads to
};

// A `type` attribute a scan read: the one thing that decides whether an entry is a port and
// can change while the entry stays (an 8250 port configured or unconfigured in place).
struct TypeSeen {
    std::string name;  // the class/tty entry
    std::string type;  // its content

    bool operator==(const TypeSeen& other) const { return name == other.name && type == other.type; }
};

// One pass over class/tty: what it found, and what it saw on the way, from which a later look
// can tell whether a pass now would find the same.
struct TtyScan {
    std::vector<SerialTty> ttys;        // in natural order of the entry names
    std::vector<DirectoryEntry> entries;  // class/tty as the pass read it
    std::vector<TypeSeen> types;        // of the entries with a device, in the order read
};

TtyScan ScanTtyClass(const SysfsRoots& roots);

// Whether a scan now would find what `scan` found: class/tty holds the same entries, none made
// again, and every `type` the scan read reads the same. Every other input of a scan (the
// device link, DEVNAME, where the entry lives) is fixed for the life of an entry.
bool ScanStillHolds(const SysfsRoots& roots, const TtyScan& scan);

// Every serial tty, in natural order of the entry names.
std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots);

// A serial tty as one look found it, its device directory still held (when it could be), so
// that what the same call reads next of the device starts there instead of walking to it again.
struct HeldSerialTty {
    SerialTty tty;
    std::optional<SysfsDir> device;
};

// The serial tty behind one class/tty entry; nothing when the entry is not one.
std::optional<HeldSerialTty> FindSerialTty(const SysfsRoots& roots, const std::string& name);

}  // namespace posix
