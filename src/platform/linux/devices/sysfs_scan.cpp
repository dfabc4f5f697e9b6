#include "platform/linux/devices/sysfs_scan.h"

#include "platform/linux/devices/sysfs_attributes.h"
#include "platform/linux/devices/sysfs_read.h"
#include "platform/posix/devices/natural_order.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>

namespace linux_os {
namespace {

// What decides whether an entry is a serial tty once the entry and its device are held and
// its type did not mark a placeholder: where both lie, and its DEVNAME.
std::optional<HeldSerialTty> Confirm(const SysfsRoots& roots, const std::string& name, const SysfsDir& entry,
                                     std::optional<SysfsDir> deviceDir) {
    std::optional<std::string> device = deviceDir->RealPath();
    const std::optional<std::string> devicesDir = device ? CanonicalDir(roots.sys + "/devices", *device) : std::nullopt;
    if (!devicesDir || !IsInside(*device, *devicesDir)) return std::nullopt;
    const std::optional<std::string> realEntry = entry.RealPath();
    if (!realEntry || IsInside(*realEntry, *devicesDir + "/virtual")) return std::nullopt;

    const std::optional<std::string> uevent = entry.ReadAttribute("uevent");
    if (!uevent) return std::nullopt;
    const std::optional<std::string> devName = UeventValue(*uevent, "DEVNAME");
    if (!devName || !IsValidDevName(*devName)) return std::nullopt;

    return HeldSerialTty{SerialTty{name, roots.dev + "/" + *devName, std::move(*device)}, std::move(deviceDir)};
}

// Only sysfs is consulted: opening a tty to see whether hardware answers would raise its
// modem lines and could hang on a console. The cheapest tests come first: an entry without a
// device link ends at once.
std::shared_ptr<const ScannedTty> Inspect(const SysfsRoots& roots, const SysfsDir& ttys, const std::string& name,
                                          std::optional<std::string>& type) {
    // First, so that whatever is read next is of this entry or of one that has another stamp.
    const std::optional<EntryStamp> stamp = ttys.Stamp(name);
    if (!stamp) return nullptr;
    std::optional<SysfsDir> deviceDir = ttys.Enter(name + "/device");
    if (!deviceDir) return nullptr;
    // Read before the entry is held: the 8250 placeholders end here.
    type = ttys.ReadAttribute(name + "/type");
    if (type && IsPlaceholderType(*type)) return nullptr;
    const std::optional<SysfsDir> entry = ttys.Enter(name);
    if (!entry) return nullptr;
    std::optional<std::string> link = ttys.LinkTarget(name);
    std::optional<HeldSerialTty> held = Confirm(roots, name, *entry, std::move(deviceDir));
    if (!held) return nullptr;
    auto scanned = std::make_shared<ScannedTty>();
    scanned->tty = std::move(held->tty);
    scanned->seen = EntrySeen{*stamp, std::move(link), type};
    return scanned;
}

// How the entry `name` of class/tty (held) compares with what a pass saw of it, `type` set
// to what was read of it. The type first: when the entry then shows the stamp the pass
// took, that entry was there all along, and the type was its own.
EntryNow Compare(const SysfsDir& ttys, const std::string& name, const EntrySeen& seen,
                 std::optional<std::string>& type) {
    if (seen.type) type = ttys.ReadAttribute(name + "/type");
    const std::optional<EntryStamp> stamp = ttys.Stamp(name);
    if (!stamp) return errno == ENOENT ? EntryNow::Gone : EntryNow::Changed;
    if (*stamp != seen.stamp || type != seen.type || !ttys.LinkTargetIs(name, seen.link)) return EntryNow::Changed;
    return EntryNow::Same;
}

bool Listed(const std::vector<std::string_view>& sortedNames, std::string_view name) {
    return std::binary_search(sortedNames.begin(), sortedNames.end(), name);
}

// The port `earlier` found behind the entry `name`, or null.
const std::shared_ptr<const ScannedTty>* FoundBefore(const TtyScan& earlier, std::string_view name) {
    const auto at = std::lower_bound(earlier.byName.begin(), earlier.byName.end(), name,
                                     [&](std::size_t i, std::string_view n) { return earlier.ttys[i]->tty.name < n; });
    if (at == earlier.byName.end() || earlier.ttys[*at]->tty.name != name) return nullptr;
    return &earlier.ttys[*at];
}

}  // namespace

TtyScan ScanTtyClass(const SysfsRoots& roots, const TtyScan* earlier) {
    TtyScan scan;
    // Read before class/tty: a tty registered after this read and listed there is inspected
    // like any other entry, and one without a device ends at its missing link.
    scan.virtualEntries = DirectoryEntries(roots.sys + "/devices/virtual/tty");
    std::vector<std::string_view> virtualNames;
    virtualNames.reserve(scan.virtualEntries.size());
    for (const DirectoryEntry& entry : scan.virtualEntries) virtualNames.push_back(entry.name);
    std::sort(virtualNames.begin(), virtualNames.end());

    const std::optional<SysfsDir> ttys = SysfsDir::OpenToList(roots.sys + "/class/tty");
    if (!ttys) return scan;
    scan.entries = ttys->Entries();
    for (const DirectoryEntry& entry : scan.entries) {
        if (Listed(virtualNames, entry.name)) continue;
        std::optional<std::string> type;
        std::shared_ptr<const ScannedTty> found;
        EntryNow now = EntryNow::Changed;
        if (const std::shared_ptr<const ScannedTty>* before = earlier ? FoundBefore(*earlier, entry.name) : nullptr) {
            now = Compare(*ttys, entry.name, (*before)->seen, type);
            if (now == EntryNow::Same) found = *before;
        }
        if (now == EntryNow::Changed) {
            type.reset();
            found = Inspect(roots, *ttys, entry.name, type);
        }
        if (found) scan.ttys.push_back(std::move(found));
        if (type) scan.types.push_back({entry.name, std::move(*type)});
    }
    std::sort(scan.ttys.begin(), scan.ttys.end(),
              [](const auto& a, const auto& b) { return posix::NaturalLess(a->tty.name, b->tty.name); });
    scan.byName.resize(scan.ttys.size());
    for (std::size_t i = 0; i < scan.byName.size(); ++i) scan.byName[i] = i;
    std::sort(scan.byName.begin(), scan.byName.end(),
              [&](std::size_t a, std::size_t b) { return scan.ttys[a]->tty.name < scan.ttys[b]->tty.name; });
    return scan;
}

bool ScanStillHolds(const SysfsRoots& roots, const TtyScan& scan) {
    const std::optional<SysfsDir> ttys = SysfsDir::OpenToList(roots.sys + "/class/tty");
    if (!(ttys ? ttys->Holds(scan.entries) : scan.entries.empty())) return false;
    if (!DirectoryHolds(roots.sys + "/devices/virtual/tty", scan.virtualEntries)) return false;
    return ttys && std::all_of(scan.types.begin(), scan.types.end(), [&](const TypeSeen& seen) {
               return ttys->ReadAttribute(seen.name + "/type") == seen.type;
           });
}

std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots) {
    std::vector<SerialTty> ttys;
    for (const std::shared_ptr<const ScannedTty>& scanned : ScanTtyClass(roots).ttys) ttys.push_back(scanned->tty);
    return ttys;
}

std::optional<HeldSerialTty> FindSerialTty(const SysfsRoots& roots, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    // One entry needs no hold on class/tty: its own directory is where its device link, type
    // and uevent are.
    const std::optional<SysfsDir> entry = SysfsDir::Open(roots.sys + "/class/tty/" + name);
    if (!entry) return std::nullopt;
    std::optional<SysfsDir> deviceDir = entry->Enter("device");
    if (!deviceDir) return std::nullopt;
    const std::optional<std::string> type = entry->ReadAttribute("type");
    if (type && IsPlaceholderType(*type)) return std::nullopt;
    return Confirm(roots, name, *entry, std::move(deviceDir));
}

EntryNow CheckEntry(const SysfsRoots& roots, const EntrySeen& seen, const std::string& name) {
    // A type is read within the sysfs of class/tty, which takes that directory held.
    if (seen.type) {
        const std::optional<SysfsDir> ttys = SysfsDir::Open(roots.sys + "/class/tty");
        std::optional<std::string> type;
        return ttys ? Compare(*ttys, name, seen, type) : EntryNow::Gone;
    }
    // Otherwise the two looks go by path, the path built on the stack.
    constexpr std::string_view kClass = "/class/tty/";
    char entry[PATH_MAX];
    if (roots.sys.size() + kClass.size() + name.size() >= sizeof entry) return EntryNow::Changed;
    char* end = std::copy(roots.sys.begin(), roots.sys.end(), entry);
    end = std::copy(kClass.begin(), kClass.end(), end);
    *std::copy(name.begin(), name.end(), end) = 0;
    const std::optional<EntryStamp> stamp = StampOf(AT_FDCWD, entry);
    if (!stamp) return errno == ENOENT ? EntryNow::Gone : EntryNow::Changed;
    if (*stamp != seen.stamp || !LinkTargetIs(AT_FDCWD, entry, seen.link)) return EntryNow::Changed;
    return EntryNow::Same;
}

}  // namespace linux_os
