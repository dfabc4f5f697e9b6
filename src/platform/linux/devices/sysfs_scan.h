// The serial ports sysfs knows of: the entries of <sys>/class/tty that belong to a device,
// less the 8250 driver's placeholders and the virtual ttys. Both roots are parameters so the
// same code runs over the real /sys and /dev and over a test's synthetic trees.
#pragma once

#include "platform/linux/devices/sysfs_read.h"
#include "platform/types.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace linux_os {

struct SysfsRoots {
    std::string sys;  // "/sys"
    std::string dev;  // "/dev"
};

struct SerialTty {
    std::string name;  // the class/tty entry: "ttyUSB0"
    std::string node;  // the device node: <dev>/ + the entry's DEVNAME
    std::string device;  // canonical path of the directory its `device` link leads to
};

// What tells a later look whether a class/tty entry is still the one a pass read: the entry's
// own stamp (an entry made again has another), where it leads (a device moved under another
// parent keeps its entry), and its `type` where it has one (an 8250 port configured or
// unconfigured in place keeps both).
struct EntrySeen {
    EntryStamp stamp;
    std::optional<std::string> link;  // the entry's symlink target as read (sysfs makes every one a link)
    std::optional<std::string> type;  // when the entry has one
};

// A value derived once from what a pass found and kept with it, for any thread to fill and read.
template <class T>
class DerivedOnce {
public:
    std::optional<T> Get() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }
    void Set(const T& value) const {
        const std::lock_guard<std::mutex> hold(lock_);
        value_ = value;
    }

private:
    mutable std::mutex lock_;
    mutable std::optional<T> value_;
};

// A serial tty as a pass found it, with what its entry looked like then. A later pass that
// finds the entry as it was (CheckEntry's three looks) takes this record over as it stands:
// everything in it is fixed for the life of the entry.
struct ScannedTty {
    SerialTty tty;
    EntrySeen seen;
    // Filled by the first property read that derives it from the device chain. The chain
    // hangs from the device the entry's link leads to: the same link on the same entry means
    // the same devices, whose bus, type, vendor, product and serial number are fixed with them.
    DerivedOnce<GUID> container;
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
    std::vector<std::shared_ptr<const ScannedTty>> ttys;  // in natural order of the entry names
    std::vector<std::size_t> byName;  // indices into ttys, in byte order of the names
    std::vector<DirectoryEntry> entries;  // class/tty as the pass read it
    std::vector<DirectoryEntry> virtualEntries;  // devices/virtual/tty, whose entries it skipped
    std::vector<TypeSeen> types;  // of the entries with a device, in the order read
};

// The entries registered under devices/virtual/tty are not looked at: a tty with no parent
// device is always registered there (it has no `device` link and is no port), and most of
// a machine's ttys are such virtual consoles. A port `earlier` (an earlier scan of the same
// roots) found is taken over from it when its entry is as that scan saw it; only entries it
// did not find, or that changed, are read whole.
TtyScan ScanTtyClass(const SysfsRoots& roots, const TtyScan* earlier = nullptr);

// Whether a scan now would find what `scan` found: class/tty holds the same entries, none made
// again, devices/virtual/tty the same, and every `type` the scan read reads the same. Every
// other input of a scan (the device link, DEVNAME) is fixed for the life of an entry; whether
// it lives under devices/virtual/tty changes only as a device is moved in or out, which the
// listing of that directory shows.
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

// Whether the class/tty entry of a tty a pass found is as the pass saw it (Same), is no
// longer there (Gone), or is there but may be another or elsewhere (Changed: a fresh look
// decides). One fstatat and one readlink, and first a read of `type` where the pass read one.
// The pass took the stamp before it read anything else of the entry, so an entry made again
// while the pass read it shows as Changed.
enum class EntryNow { Same, Changed, Gone };
EntryNow CheckEntry(const SysfsRoots& roots, const EntrySeen& seen, const std::string& name);

}  // namespace linux_os
