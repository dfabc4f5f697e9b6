/*
 * Builds a directory tree shaped like Linux's /sys and /dev out of plain files, directories and
 * relative symlinks, and populates it with serial ports of several kinds. The functions that add a
 * port first lay out its parent devices, then hand over to addTty, which writes the tty entry, its
 * links and the node under dev. Paths are given relative to the root, and counters kept in the
 * object number minors, built-in ports and placeholders. File system errors are mostly reported as
 * test failures. AsUnprivilegedUser stands apart and runs a look at the tree without root's
 * rights.
 */
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

// Splits a path at slashes and skips empty pieces: "a//b/" gives "a" and "b", and an empty path
// gives nothing.
std::vector<std::string> Components(const std::string& rel) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        if (end > start) parts.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A name without a slash has an empty parent, which makeDirectory takes as the root itself and
// leaves alone.
std::string Parent(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole string is returned.
std::string BaseName(const std::string& rel) { return rel.substr(rel.rfind('/') + 1); }

// Keeps the low byte only: 10 gives "0a" and 256 gives "00".
std::string TwoHex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(value) & 0xFFu);
    return text;
}

// How many entries of `dir` have names starting with `prefix`; none when it is missing.
int EntriesNamed(const std::string& dir, const std::string& prefix) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().compare(0, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}

}  // namespace

SysfsTree::SysfsTree() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qev-sysfs-XXXXXX";
    // mkdtemp writes the chosen name into the pattern itself. On failure root_ is not set from it,
    // and the destructor skips an empty root.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return;
    }
    root_ = pattern;
    // Open to everyone, so tests may look at the tree as another user.
    ::chmod(root_.c_str(), 0755);
    for (const char* dir : {"sys/devices/virtual/tty", "sys/class/tty", "sys/bus", "dev"}) makeDirectory(dir);
}

// Attaches to a tree at a given root, adding the base directories if they are missing. The
// destructor leaves such a tree in place because owned_ is false.
SysfsTree::SysfsTree(std::string root) : root_(std::move(root)), owned_(false) {
    for (const char* dir : {"sys/devices/virtual/tty", "sys/class/tty", "sys/bus", "dev"}) makeDirectory(dir);
    // The counters go on from what is there: every tty has a class entry, and the names of
    // built-in ports and placeholders count their siblings.
    minor_ = EntriesNamed(path("sys/class/tty"), "");
    // Numbering starts at 0, so the count is the next free number: with 00:00 and 00:01 present,
    // the next port is 00:02. This holds as long as no earlier one has been removed.
    pnpPorts_ = EntriesNamed(path("sys/devices/pnp0"), "00:");
    placeholders_ = EntriesNamed(path("sys/devices/platform/serial8250/serial8250:0"), "serial8250:0.");
}

SysfsTree::~SysfsTree() {
    if (root_.empty() || !owned_) return;
    // Give back what tests took away, so nothing stops the removal.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator yields a directory before entering it, so restoring its mode here lets the
        // next step open it. Symlinks are skipped because chmod would follow them to their target.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(root_, ec);
    EXPECT_FALSE(ec) << "removing " << root_ << ": " << ec.message();
}

void SysfsTree::writeFile(const std::string& rel, const std::string& content, mode_t mode) {
    makeDirectory(Parent(rel));
    const std::string file = path(rel);
    ::unlink(file.c_str());  // a rewrite replaces the file, read-only or not
    // Created with owner write access whatever the final mode is; changeMode sets that at the end,
    // and chmod is not subject to the umask as open is.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "creating " << file << ": " << std::strerror(errno);
        return;
    }
    const ssize_t written = ::write(fd, content.data(), content.size());
    EXPECT_EQ(written, static_cast<ssize_t>(content.size())) << file;
    ::close(fd);
    changeMode(rel, mode);
}

void SysfsTree::makeDirectory(const std::string& rel) {
    std::string dir = root_;
    for (const std::string& part : Components(rel)) {
        dir += "/" + part;
        // A directory that already exists is fine, so callers can ask for shared parents again and
        // again.
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            ADD_FAILURE() << "mkdir " << dir << ": " << std::strerror(errno);
            return;
        }
    }
}

void SysfsTree::makeSymlink(const std::string& rel, const std::string& target) {
    makeDirectory(Parent(rel));
    const std::string link = path(rel);
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        ADD_FAILURE() << "symlink " << link << " -> " << target << ": " << std::strerror(errno);
    }
}

void SysfsTree::changeMode(const std::string& rel, mode_t mode) {
    EXPECT_EQ(::chmod(path(rel).c_str(), mode), 0) << rel << ": " << std::strerror(errno);
}

void SysfsTree::remove(const std::string& rel) {
    std::error_code ec;
    // A missing path is not an error here, and a symlink is removed without touching its target.
    std::filesystem::remove_all(path(rel), ec);
    EXPECT_FALSE(ec) << rel << ": " << ec.message();
}

// Climbs from the link's directory to the deepest shared one, then down to the target. For a link
// sys/class/tty/ttyS0 to sys/devices/virtual/tty/ttyS0 only "sys" is shared, which gives
// ../../devices/virtual/tty/ttyS0. Being relative, links within sys still resolve when the tree's
// sys directory is mounted at /sys.
void SysfsTree::linkRelative(const std::string& rel, const std::string& targetRel) {
    const std::vector<std::string> from = Components(Parent(rel));
    const std::vector<std::string> to = Components(Parent(targetRel));
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    std::string target;
    for (std::size_t i = common; i < from.size(); ++i) target += "../";
    for (std::size_t i = common; i < to.size(); ++i) target += to[i] + "/";
    makeSymlink(rel, target + BaseName(targetRel));
}

void SysfsTree::makeBusDevice(const std::string& dir, const std::string& bus, const std::string& uevent) {
    makeDirectory("sys/bus/" + bus + "/devices");
    makeDirectory(dir);
    // Ports may share a hub or controller, so this can run twice for one directory, and a second
    // symlink call would fail. access follows the link, so the bus directory must exist first for
    // an earlier link to be seen.
    if (::access(path(dir + "/subsystem").c_str(), F_OK) != 0) linkRelative(dir + "/subsystem", "sys/bus/" + bus);
    writeFile(dir + "/uevent", uevent);
}

void SysfsTree::makeUsbDevice(const std::string& dir, const std::string& vendor, const std::string& product,
                              const std::string& serial) {
    makeBusDevice(dir, "usb", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=" + vendor + "/" + product + "/100\n");
    writeFile(dir + "/idVendor", vendor + "\n", 0444);
    writeFile(dir + "/idProduct", product + "\n", 0444);
    // No serial means no file at all, rather than an empty one.
    if (!serial.empty()) writeFile(dir + "/serial", serial + "\n", 0444);
}

std::string SysfsTree::makeUsbDevicePath(const UsbDevice& usb) {
    const std::size_t dash = usb.port.find('-');
    const std::string bus = usb.port.substr(0, dash);
    const std::string hubPorts = dash == std::string::npos ? "1" : usb.port.substr(dash + 1);
    std::string dir = "sys/devices/pci0000:00/0000:00:14.0";
    makeBusDevice(dir, "pci", "DRIVER=xhci_hcd\nPCI_CLASS=C0330\nPCI_ID=8086:A36D\n");
    dir += "/usb" + bus;
    makeUsbDevice(dir, "1d6b", "0002", "0000:00:14.0");  // the root hub names its controller
    // Every hub on the way is a USB device of its own: 1-1 holds 1-1.4.
    for (std::size_t dot = hubPorts.find('.'); dot != std::string::npos; dot = hubPorts.find('.', dot + 1)) {
        dir += "/" + bus + "-" + hubPorts.substr(0, dot);
        makeUsbDevice(dir, "05e3", "0610", "");
    }
    dir += "/" + bus + "-" + hubPorts;
    makeUsbDevice(dir, usb.idVendor, usb.idProduct, usb.serial);
    return dir;
}

// The common last step for every kind of port. It makes the entry at ttyParent/tty/name, links it
// from sys/class/tty and, if asked, adds the node under dev. The device's own directory must be
// laid out by the caller.
std::string SysfsTree::addTty(const std::string& deviceDir, const std::string& ttyParent, const std::string& name,
                              bool deviceLink, int major, const DevNode& node) {
    const std::string entry = ttyParent + "/tty/" + name;
    makeDirectory(entry);
    std::string devName = node.devName;
    if (devName.empty()) {
        devName = name;
        // A device name cannot hold a slash in sysfs, where '!' takes its place: "x!y0" gets the
        // node dev/x/y0.
        std::replace(devName.begin(), devName.end(), '!', '/');
    }
    // Each tty takes the next minor whatever its major, so no two added through this object share
    // a device number.
    const int minor = minor_++;
    writeFile(entry + "/uevent",
              "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + devName + "\n");
    writeFile(entry + "/dev", std::to_string(major) + ":" + std::to_string(minor) + "\n", 0444);
    linkRelative(entry + "/subsystem", "sys/class/tty");
    if (deviceLink) linkRelative(entry + "/device", deviceDir);
    linkRelative("sys/class/tty/" + name, entry);

    // The node is an ordinary empty file with the requested mode, or a symlink when a target is
    // given; it is not a character device.
    if (node.create) {
        const std::string nodeRel = "dev/" + devName;
        if (node.target.empty()) {
            writeFile(nodeRel, "", node.mode);
        } else {
            makeSymlink(nodeRel, node.target);
        }
    }
    return entry;
}

std::string SysfsTree::addUsbSerial(const std::string& name, const UsbDevice& usb, int interfaceNumber,
                                    const DevNode& node) {
    const std::string device = makeUsbDevicePath(usb);
    // An interface is named after its device: interface 2 of 1-1.4 becomes 1-1.4:1.2.
    const std::string interface = device + "/" + BaseName(device) + ":1." + std::to_string(interfaceNumber);
    makeBusDevice(interface, "usb", "DEVTYPE=usb_interface\nDRIVER=ftdi_sio\nINTERFACE=255/255/255\n");
    // USB serial adapters have one more level, a port directory named after the tty, so the entry
    // ends in ttyUSB0/tty/ttyUSB0 and its device link leads to the port, not the interface.
    const std::string port = interface + "/" + name;
    makeBusDevice(port, "usb-serial", "DRIVER=ftdi_sio\n");
    writeFile(port + "/port_number", std::to_string(interfaceNumber) + "\n", 0444);
    return addTty(port, port, name, true, 188, node);
}

std::string SysfsTree::addCdcAcm(const std::string& name, const UsbDevice& usb, const DevNode& node) {
    const std::string device = makeUsbDevicePath(usb);
    const std::string interface = device + "/" + BaseName(device) + ":1.0";
    makeBusDevice(interface, "usb", "DEVTYPE=usb_interface\nDRIVER=cdc_acm\nINTERFACE=2/2/1\n");
    // Here the tty hangs directly from the interface, with no port directory between, so a search
    // for the USB device climbs one level less.
    return addTty(interface, interface, name, true, 166, node);
}

std::string SysfsTree::addBuiltIn(const std::string& name, const DevNode& node) {
    // The first port is 00:00, with its controller at 00:00:0 and its port at 00:00:0.0 nested
    // below.
    const std::string pnpName = "00:" + TwoHex(pnpPorts_++);
    makeDirectory("sys/devices/pnp0");
    const std::string pnp = "sys/devices/pnp0/" + pnpName;
    makeBusDevice(pnp, "pnp", "");
    writeFile(pnp + "/id", "PNP0501\n", 0444);
    const std::string ctrl = pnp + "/" + pnpName + ":0";
    makeBusDevice(ctrl, "serial-base", "DEVTYPE=ctrl\nDRIVER=ctrl\n");
    const std::string port = ctrl + "/" + pnpName + ":0.0";
    makeBusDevice(port, "serial-base", "DEVTYPE=port\nDRIVER=port\n");
    const std::string entry = addTty(port, port, name, true, 4, node);
    writeFile(entry + "/type", "4\n", 0444);
    return entry;
}

std::string SysfsTree::addPlaceholder(const std::string& name, const DevNode& node) {
    const std::string platform = "sys/devices/platform/serial8250";
    makeBusDevice(platform, "platform", "DRIVER=serial8250\nMODALIAS=platform:serial8250\n");
    const std::string ctrl = platform + "/serial8250:0";
    makeBusDevice(ctrl, "serial-base", "DEVTYPE=ctrl\nDRIVER=ctrl\n");
    // Counted up before use, so the first placeholder ends in .1. After two existing ones an
    // attached tree starts from 2 and continues with .3.
    const std::string port = ctrl + "/serial8250:0." + std::to_string(++placeholders_);
    makeBusDevice(port, "serial-base", "DEVTYPE=port\nDRIVER=port\n");
    const std::string entry = addTty(port, port, name, true, 4, node);
    // Apart from its place in the tree, this value is what sets the entry apart from a built-in
    // port, whose type file holds 4.
    writeFile(entry + "/type", "0\n", 0444);
    return entry;
}

std::string SysfsTree::addVirtual(const std::string& name, const DevNode& node) {
    // Without a device link the first argument goes unused; the missing link is what marks a tty
    // with no hardware behind it.
    return addTty("sys/devices/virtual", "sys/devices/virtual", name, false, 5, node);
}

std::string SysfsTree::addEntry(const std::string& deviceDir, const std::string& name, bool deviceLink,
                                const DevNode& node) {
    // Makes a bare directory with no subsystem or uevent, so a test can shape the parent device
    // itself.
    makeDirectory(deviceDir);
    return addTty(deviceDir, deviceDir, name, deviceLink, 240, node);
}

std::string AsUnprivilegedUser(const std::function<std::string()>& look) {
    // Root passes permission checks regardless of file modes, so only then is a child needed; any
    // other user can look directly.
    if (::geteuid() != 0) return look();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        constexpr uid_t kNobody = 65534;
        // Groups go first, because once the user id is changed the process may no longer change
        // them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(2);
        }
        // Runs in the child, so only the returned string gets back: variables it changes and test
        // failures it records stay there.
        const std::string seen = look();
        const bool sent = ::write(pipeFds[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipeFds[1]);
    // Reads to end of file before waiting, so a child with more output than the pipe holds can
    // finish writing.
    std::string seen;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) seen.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Catches a child that could not drop its rights (2) or send its whole result (3), so an empty
    // string is not mistaken for what it saw.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unprivileged child ended with " << status;
    return seen;
}

}  // namespace testsupport
