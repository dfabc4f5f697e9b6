// A synthetic sysfs and device directory under a fresh temporary directory, laid out as the
// kernel lays them out: real directories under sys/devices/..., relative links
// sys/class/tty/NAME -> ../../devices/.../tty/NAME, `device` and `subsystem` links, uevent
// files with DEVNAME, `type` files for serial-core ports. Device nodes under dev/ are regular
// files or symlinks to a given target (a pseudo-terminal slave, say), never real devices.
//
//     SysfsTree tree;
//     DevNode toPty;
//     toPty.target = pty.slavePath();
//     tree.addUsbSerial("ttyUSB0", {}, 0, toPty);
//     scan(tree.sysRoot(), tree.devRoot());
//
// Code that can only read the real /sys and /dev runs over it in a private mount namespace
// with sysRoot() bind-mounted on /sys and devRoot() on /dev: every link resolves inside.
// Failures of the underlying calls fail the running test. Everything is removed with the tree.
//
// This is the one model of the kernel's tree: the end-to-end tests build theirs with it too,
// through sysfs_tree_tool.cpp.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace testsupport {

struct UsbDevice {
    std::string port = "1-1";  // bus 1, hub port 1; "1-1.4" is port 4 of a hub on 1-1 (the hub is made too)
    std::string idVendor = "0403";
    std::string idProduct = "6001";
    std::string serial = "A10K3BXZ";  // empty: the device has no serial number attribute
};

// How a port's node appears under dev/.
struct DevNode {
    std::string devName;  // the uevent's DEVNAME; empty: the entry's name with each '!' as '/'
    std::string target;  // the node is a symlink to this; empty: a regular file
    mode_t mode = 0660;  // of the regular file
    bool create = true;  // false: no node at all
};

class SysfsTree {
public:
    SysfsTree();
    // Over `root`'s sys/ and dev/ as they stand, adding to what an earlier tree built there
    // (its ports keep their numbers); nothing is removed at the end.
    explicit SysfsTree(std::string root);
    ~SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    const std::string& root() const { return root_; }
    std::string sysRoot() const { return root_ + "/sys"; }
    std::string devRoot() const { return root_ + "/dev"; }
    // root() + "/" + rel: "sys/class/tty/ttyUSB0/uevent".
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }

    // Each adds a tty and returns its directory under sys/devices (relative to root()).
    // A usb-serial adapter port: <usb device>/<port>:1.<interface>/NAME/tty/NAME.
    std::string addUsbSerial(const std::string& name, const UsbDevice& usb = {}, int interfaceNumber = 0,
                             const DevNode& node = {});
    // A CDC-ACM port: <usb device>/<port>:1.0/tty/NAME.
    std::string addCdcAcm(const std::string& name, const UsbDevice& usb = {}, const DevNode& node = {});
    // A UART of the machine as ACPI reports it: pnp0/00:NN/00:NN:0/00:NN:0.0/tty/NAME, type 4 (16550A).
    std::string addBuiltIn(const std::string& name, const DevNode& node = {});
    // A legacy 8250 placeholder: platform/serial8250/serial8250:0/serial8250:0.N/tty/NAME, type 0.
    std::string addPlaceholder(const std::string& name, const DevNode& node = {});
    // A virtual tty (tty0, console, ptmx): virtual/tty/NAME, no device link.
    std::string addVirtual(const std::string& name, const DevNode& node = {});
    // Any other shape: <deviceDir>/tty/NAME, with a `device` link to deviceDir when asked.
    // deviceDir is relative to root() ("sys/devices/...") and made when missing, without a bus.
    std::string addEntry(const std::string& deviceDir, const std::string& name, bool deviceLink,
                         const DevNode& node = {});

    // Raw edits for trees no kernel makes, paths relative to root(). Parents are made.
    void writeFile(const std::string& rel, const std::string& content, mode_t mode = 0644);
    void makeDirectory(const std::string& rel);
    void makeSymlink(const std::string& rel, const std::string& target);
    void changeMode(const std::string& rel, mode_t mode);
    void remove(const std::string& rel);

private:
    // Links `rel` to `targetRel` the kernel's way: up to the target's parent, then its name.
    void linkRelative(const std::string& rel, const std::string& targetRel);
    void makeBusDevice(const std::string& dir, const std::string& bus, const std::string& uevent);
    void makeUsbDevice(const std::string& dir, const std::string& vendor, const std::string& product,
                       const std::string& serial);
    std::string makeUsbDevicePath(const UsbDevice& usb);
    std::string addTty(const std::string& deviceDir, const std::string& ttyParent, const std::string& name,
                       bool deviceLink, int major, const DevNode& node);

    std::string root_;
    bool owned_ = true;  // made here, and removed with the tree
    int minor_ = 0;
    int pnpPorts_ = 0;
    int placeholders_ = 0;
};

// Runs `look` as an unprivileged user (nobody, in a child process, when the test runs as root)
// and returns what it returned: how a tree with unreadable parts looks to someone who cannot
// read them. `look` must not use test assertions; a child that fails fails the running test.
std::string AsUnprivilegedUser(const std::function<std::string()>& look);

}  // namespace testsupport
