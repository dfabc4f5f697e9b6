// Any names, link targets and file contents in a synthetic sysfs and device tree, built
// afresh from each input under a temporary directory, through the backend's scan and its
// interface-list and property calls: nothing crashes or reads out of bounds, and the list
// is consistent: the size answer is every path with its zero unit plus the final zero, the
// list walks to exactly the scanned ports, names come in strict natural order, no path
// occurs twice, and every listed path has its three properties.
//
// Links the input makes only ever point down (no leading '/', no "." or ".." component);
// only the kernel-shaped links the builder makes itself climb, and never above the tree. So nothing
// outside the temporary directory is looked at, the machine's own devices included.
#include "check.h"

#include "platform/linux/devices/device_interfaces.h"
#include "platform/linux/devices/sysfs_scan.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/devices/natural_order.h"
#include "platform/types.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMaxOperations = 24;
// Components of a device directory below sys/devices, at the most: deep enough for a port of
// a USB adapter behind a hub, as the kernel lays it out (fuzz/make_seeds.py's seeds).
constexpr std::size_t kDeviceDepth = 8;
constexpr WCHAR kUntouched = 0xA5A5;

const char* const kCommonNames[] = {
    "ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyS0",      "ttyACM0",    "tty0",      "usb1",
    "1-1",     "1-1:1.0", "1-1.4",    "tty",        "device",     "subsystem", "uevent",
    "type",    "serial",  "idVendor", "idProduct",  "pnp0",       "00:01",     "platform",
    "virtual", "devices", "class",    "pci0000:00", "serial8250", "usb",       "pnp",
};

// One path component: a common sysfs name or any bytes but '/' and zero.
std::string Component(FuzzedDataProvider& input) {
    if (input.ConsumeBool())
        return kCommonNames[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kCommonNames) - 1)];
    std::string name = input.ConsumeRandomLengthString(24);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\0'; }), name.end());
    if (name.empty() || name == "." || name == "..") name = "x";
    return name;
}

// One to `most` components joined by '/'.
std::string Components(FuzzedDataProvider& input, std::size_t most) {
    std::string path = Component(input);
    const auto more = input.ConsumeIntegralInRange<std::size_t>(0, most - 1);
    for (std::size_t i = 0; i < more; ++i) path += "/" + Component(input);
    return path;
}

// How many ".." lead from the directory of `link` (relative to the tree) back to the tree.
std::string UpToTree(const std::string& link) {
    std::string up;
    for (char c : link) {
        if (c == '/') up += "../";
    }
    return up;
}

class Tree {
public:
    explicit Tree(std::string root) : root_(std::move(root)) {
        ::mkdir(root_.c_str(), 0755);
        for (const char* dir : {"sys/devices", "sys/class/tty", "sys/bus", "dev"}) MakeDirectories(dir);
    }
    ~Tree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    linux_os::SysfsRoots roots() const { return {root_ + "/sys", root_ + "/dev"}; }

    // Every call below may fail on a tree the input has made impossible; that is the point.
    void MakeDirectories(const std::string& rel) {
        std::string path = root_;
        std::size_t start = 0;
        while (start <= rel.size()) {
            const std::size_t end = std::min(rel.find('/', start), rel.size());
            path += "/" + rel.substr(start, end - start);
            ::mkdir(path.c_str(), 0755);
            start = end + 1;
        }
    }
    void WriteFile(const std::string& rel, const std::string& content, mode_t mode = 0644) {
        MakeParent(rel);
        const int fd = ::open(Path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) return;
        [[maybe_unused]] const ssize_t n = ::write(fd, content.data(), content.size());
        ::close(fd);
    }
    void Link(const std::string& rel, const std::string& target) {
        MakeParent(rel);
        [[maybe_unused]] const int r = ::symlink(target.c_str(), Path(rel).c_str());
    }

private:
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    void MakeParent(const std::string& rel) {
        const std::size_t slash = rel.rfind('/');
        if (slash != std::string::npos) MakeDirectories(rel.substr(0, slash));
    }

    std::string root_;
};

// A link target strictly below the link's directory: names only, no "." or "..". A link to
// its own directory would let the builder's climbing links climb out of the tree.
std::string DownwardTarget(FuzzedDataProvider& input) {
    std::string target = Component(input);
    const auto more = input.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < more; ++i) target += "/" + Component(input);
    return target;
}

// A tty the kernel's way, with each part open to the input: the class link, the entry
// directory, its `device` link, uevent, `type`, and the node under dev/.
void AddEntry(Tree& tree, FuzzedDataProvider& input) {
    const std::string name = Component(input);
    const std::string deviceDir = "sys/devices/" + Components(input, kDeviceDepth);
    const std::string entry = deviceDir + "/tty/" + name;
    const std::string classLink = "sys/class/tty/" + name;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: tree.Link(classLink, "../../" + entry.substr(4)); break;
        case 1: tree.MakeDirectories(classLink); break;
        case 2: tree.Link(classLink, DownwardTarget(input)); break;
        default: break;
    }
    tree.MakeDirectories(entry);
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: tree.Link(entry + "/device", UpToTree(entry + "/device") + deviceDir); break;
        case 1: tree.Link(entry + "/device", DownwardTarget(input)); break;
        case 2: tree.WriteFile(entry + "/device", input.ConsumeRandomLengthString(16)); break;
        default: break;
    }
    std::string devName = name;
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: devName = input.ConsumeRandomLengthString(32); [[fallthrough]];
        case 1: tree.WriteFile(entry + "/uevent", "MAJOR=188\nMINOR=0\nDEVNAME=" + devName + "\n"); break;
        default: tree.WriteFile(entry + "/uevent", input.ConsumeRandomLengthString(128)); break;
    }
    if (input.ConsumeBool()) tree.WriteFile(entry + "/type", input.ConsumeRandomLengthString(8));
    const bool safeNode = !devName.empty() && devName.front() != '/' && devName.find("..") == std::string::npos &&
                          devName.find('\0') == std::string::npos;
    if (!safeNode) return;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: tree.WriteFile("dev/" + devName, "", 0660); break;
        case 1: tree.WriteFile("dev/" + devName, "", 0); break;
        case 2: tree.Link("dev/" + devName, DownwardTarget(input)); break;
        default: break;
    }
}

// A device directory up the chain: its bus link and the attributes a USB device has.
void AddDevice(Tree& tree, FuzzedDataProvider& input) {
    const std::string dir = "sys/devices/" + Components(input, kDeviceDepth);
    tree.MakeDirectories(dir);
    if (input.ConsumeBool()) tree.Link(dir + "/subsystem", "bus/" + Component(input));
    tree.WriteFile(dir + "/uevent", input.ConsumeBool() ? "DEVTYPE=usb_device\n" : input.ConsumeRandomLengthString(64));
    for (const char* attribute : {"idVendor", "idProduct", "serial"}) {
        if (input.ConsumeBool()) tree.WriteFile(dir + "/" + attribute, input.ConsumeRandomLengthString(40));
    }
}

void Build(Tree& tree, FuzzedDataProvider& input) {
    for (std::size_t i = 0; i < kMaxOperations && input.remaining_bytes() > 0; ++i) {
        const std::string top = input.ConsumeBool() ? "sys/" : "dev/";
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: AddEntry(tree, input); break;
            case 1: AddDevice(tree, input); break;
            case 2: tree.WriteFile(top + Components(input, 6), input.ConsumeRandomLengthString(256)); break;
            case 3: tree.Link(top + Components(input, 6), DownwardTarget(input)); break;
            default: tree.MakeDirectories(top + Components(input, 6)); break;
        }
    }
}

WString Wide(const std::string& utf8) {
    WString wide;
    posix::Utf8ToUtf16(utf8, false, wide);
    return wide;
}

std::string Key(const std::string& name) {
    std::string key;
    posix::AppendNaturalKey(name, key);
    return key;
}

void CheckScan(const linux_os::SysfsRoots& roots, const std::vector<linux_os::SerialTty>& ttys) {
    const auto room = std::make_unique<linux_os::TtyBuffers>();
    for (std::size_t i = 0; i < ttys.size(); ++i) {
        const linux_os::SerialTty& tty = ttys[i];
        if (i > 0) QEV_FUZZ_CHECK(Key(ttys[i - 1].name) < Key(tty.name));
        QEV_FUZZ_CHECK(tty.node.size() > roots.dev.size() + 1 &&
                       tty.node.compare(0, roots.dev.size() + 1, roots.dev + "/") == 0);
        QEV_FUZZ_CHECK(tty.device.compare(0, 8, "devices/") == 0 && tty.device.size() > 8);
        // The device lies in the tree, a directory: no look climbs out of it.
        struct stat st {};
        QEV_FUZZ_CHECK(::stat((roots.sys + "/" + tty.device).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        const std::optional<linux_os::TtyView> found = linux_os::InspectEntry(roots, tty.name, *room);
        QEV_FUZZ_CHECK(found && roots.dev + "/" + std::string(found->devName) == tty.node &&
                       found->device == tty.device);
    }
}

// The list as a caller walks it: the paths up to the first empty one.
std::vector<WString> Walk(const WCHAR* list, std::size_t length) {
    std::vector<WString> paths;
    std::size_t at = 0;
    while (at < length && list[at] != 0) {
        const auto end = static_cast<std::size_t>(std::find(list + at, list + length, WCHAR{0}) - list);
        QEV_FUZZ_CHECK(end < length);
        paths.emplace_back(list + at, end - at);
        at = end + 1;
    }
    return paths;
}

void CheckList(const linux_os::SysfsRoots& roots, const std::vector<linux_os::SerialTty>& ttys) {
    // Entries that name one node (one DEVNAME, a link to a sibling entry, names that only
    // differ in bytes that are not UTF-8) are one interface, listed where it first appears.
    std::vector<WString> unique;
    for (const linux_os::SerialTty& tty : ttys) {
        const WString path = Wide(tty.node);
        if (std::find(unique.begin(), unique.end(), path) == unique.end()) unique.push_back(path);
    }
    std::size_t expected = 1;
    for (const WString& path : unique) expected += path.size() + 1;
    ULONG length = 0;
    QEV_FUZZ_CHECK(linux_os::InterfaceListSize(roots, &length, &GUID_DEVINTERFACE_COMPORT, nullptr, 0) == CR_SUCCESS);
    QEV_FUZZ_CHECK(length == expected);

    const std::unique_ptr<WCHAR[]> list(new WCHAR[length]);
    std::fill_n(list.get(), length, kUntouched);
    if (length > 1) {
        QEV_FUZZ_CHECK(linux_os::InterfaceList(roots, &GUID_DEVINTERFACE_COMPORT, nullptr, list.get(), length - 1, 0) ==
                       CR_BUFFER_SMALL);
        QEV_FUZZ_CHECK(std::all_of(list.get(), list.get() + length, [](WCHAR u) { return u == kUntouched; }));
    }
    QEV_FUZZ_CHECK(linux_os::InterfaceList(roots, &GUID_DEVINTERFACE_COMPORT, nullptr, list.get(), length, 0) ==
                   CR_SUCCESS);
    QEV_FUZZ_CHECK(list[length - 1] == 0 && (length == 1 || list[length - 2] == 0));

    const std::vector<WString> paths = Walk(list.get(), length);
    QEV_FUZZ_CHECK(paths == unique);
}

void CheckProperties(const linux_os::SysfsRoots& roots, const std::vector<linux_os::SerialTty>& ttys) {
    for (const linux_os::SerialTty& tty : ttys) {
        const WString path = Wide(tty.node);
        BYTE value[1024];
        DEVPROPTYPE type = 0;

        ULONG size = 0;
        QEV_FUZZ_CHECK(linux_os::InterfaceProperty(roots, path.c_str(), &DEVPKEY_DeviceInterface_Serial_PortName, &type,
                                                   nullptr, &size, 0) == CR_BUFFER_SMALL);
        QEV_FUZZ_CHECK(type == DEVPROP_TYPE_STRING && size >= sizeof(WCHAR) && size % sizeof(WCHAR) == 0);
        size = sizeof value;
        // Names here are short enough for the listing's 1024-byte buffer.
        QEV_FUZZ_CHECK(linux_os::InterfaceProperty(roots, path.c_str(), &DEVPKEY_DeviceInterface_Serial_PortName, &type,
                                                   value, &size, 0) == CR_SUCCESS);
        // A node that several entries name answers with the name of one of them.
        WString name(size / sizeof(WCHAR) - 1, 0);
        std::memcpy(name.data(), value, name.size() * sizeof(WCHAR));
        QEV_FUZZ_CHECK(std::any_of(ttys.begin(), ttys.end(), [&](const linux_os::SerialTty& t) {
            return Wide(t.node) == path && Wide(t.name) == name;
        }));

        size = 16;
        QEV_FUZZ_CHECK(linux_os::InterfaceProperty(roots, path.c_str(), &DEVPKEY_Device_ContainerId, &type, value,
                                                   &size, 0) == CR_SUCCESS);
        QEV_FUZZ_CHECK(type == DEVPROP_TYPE_GUID && size == 16);

        size = 1;
        QEV_FUZZ_CHECK(linux_os::InterfaceProperty(roots, path.c_str(), &DEVPKEY_DeviceInterface_Restricted, &type,
                                                   value, &size, 0) == CR_SUCCESS);
        QEV_FUZZ_CHECK(type == DEVPROP_TYPE_BOOLEAN && size == 1 &&
                       (value[0] == DEVPROP_TRUE || value[0] == DEVPROP_FALSE));
    }
}

// One directory for the whole run: under $TMPDIR when set, else in memory when the machine
// has /dev/shm. Removed at exit; a crash leaves it for the caller's temporary directory.
class RunDirectory {
public:
    RunDirectory() {
        const char* base = std::getenv("TMPDIR");
        path_ = base != nullptr && *base != 0 ? base : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ += "/qev-fuzz-sysfs-XXXXXX";
        if (::mkdtemp(path_.data()) == nullptr) std::abort();
    }
    ~RunDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const RunDirectory run;
    Tree tree(run.path() + "/tree");
    Build(tree, input);
    const linux_os::SysfsRoots roots = tree.roots();
    const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys(roots);
    CheckScan(roots, ttys);
    CheckList(roots, ttys);
    CheckProperties(roots, ttys);
    return 0;
}
