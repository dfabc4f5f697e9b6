// The serial ports sysfs knows of: the entries of <sys>/class/tty that belong to a device,
// less the 8250 driver's placeholders and the virtual ttys. Both roots are parameters so the
// same code runs over the real /sys and /dev and over a test's synthetic trees. Every look is
// made afresh; nothing is kept from one call to the next.
#pragma once

#include "platform/linux/devices/sysfs_read.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linux_os {

struct SysfsRoots {
    std::string sys;  // "/sys"
    std::string dev;  // "/dev"
};

// A serial tty as one look found it, every view into the look's TtyBuffers.
struct TtyView {
    std::string_view name;  // the class/tty entry: "ttyUSB0"
    std::string_view devName;  // its uevent's DEVNAME: the node is <dev>/ + devName
    std::string_view device;  // the directory its `device` link leads to, below the sysfs root
    std::string_view bus;  // the name that device's `subsystem` link points to; empty when it has none
    const SysfsDir* entry;  // the entry's directory, held: its `device` link leads to the device
};

struct TtyBuffers {
    SysfsPath target;  // the last link read: the bus's name is in it
    SysfsPath entryPath;
    SysfsPath devicePath;
    std::optional<SysfsDir> entry;
    AttributeBuffer attribute;  // `type`, then `uevent`
    RelativeName name;
    char entryName[NAME_MAX + 1];  // for a caller whose name lives no longer than its call
};

// The serial tty behind the class/tty entry `name`, or nothing when it is none. Only sysfs is
// consulted: opening a tty to see whether hardware answers would raise its modem lines and
// could hang on a console. The entry's directory and its device's are worked out from the
// links' targets (ResolveLink), the entry is held, and the device's `subsystem` link is read:
// it tells that the device is a directory, and it is the first bus up the chain more often
// than not.
std::optional<TtyView> InspectEntry(const SysfsRoots& roots, std::string_view name, TtyBuffers& room);

// The class/tty directory of a pair of roots, held for one pass over its entries.
class TtyClass {
public:
    // Nothing when there is no class/tty to read.
    static std::optional<TtyClass> Open(const SysfsRoots& roots);

    // Calls `visit(const TtyView&)` for each serial tty, in the order class/tty gives them.
    // The entries registered under devices/virtual/tty are not looked at: a tty with no parent
    // device is always registered there (it has no `device` link and is no port), and most of
    // a machine's ttys are such virtual consoles.
    template <class Visit>
    void ForEach(Visit visit) const {
        NameSet skipped;
        ReadNames(roots_->sys + "/devices/virtual/tty", skipped);
        TtyBuffers room;
        dir_.ForEachEntry([&](std::string_view name) {
            if (skipped.Has(name)) return;
            if (const std::optional<TtyView> tty = Inspect(name, room)) visit(*tty);
        });
    }

private:
    // InspectEntry, each name looked up in the held directory.
    std::optional<TtyView> Inspect(std::string_view name, TtyBuffers& room) const;

    // The entries of a directory, one after another in one string, and sorted.
    struct NameSet {
        std::string text;
        std::vector<std::string_view> sorted;

        bool Has(std::string_view name) const;
    };
    static void ReadNames(const std::string& dir, NameSet& out);

    TtyClass(SysfsDir dir, const SysfsRoots& roots) : dir_(std::move(dir)), roots_(&roots) {}

    SysfsDir dir_;
    const SysfsRoots* roots_;  // the caller's, which outlive the call
};

// A serial tty as an owned record, for a caller that keeps it.
struct SerialTty {
    std::string name;
    std::string node;  // <dev>/ + DEVNAME
    std::string device;  // below the sysfs root: "devices/pnp0/00:00/00:00:0/00:00:0.0"
    std::string bus;
};

// Every serial tty, in natural order of the entry names.
std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots);

}  // namespace linux_os
