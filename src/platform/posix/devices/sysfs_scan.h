// The serial ports sysfs knows of: the entries of <sys>/class/tty that belong to a device,
// less the 8250 driver's placeholders and the virtual ttys. Both roots are parameters so the
// same code runs over the real /sys and /dev and over a test's synthetic trees.
#pragma once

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

// Every serial tty, in natural order of the entry names.
std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots);

// The serial tty behind one class/tty entry; nothing when the entry is not one.
std::optional<SerialTty> FindSerialTty(const SysfsRoots& roots, const std::string& name);

}  // namespace posix
