// Which class/tty entries of a kernel-shaped tree are serial ports, and what the backend
// reads of them: node paths, order, and the device chain the container id comes from.
#include "platform/linux/devices/sysfs_scan.h"
#include "platform/linux/devices/device_chain.h"
#include "posix/child_process.h"
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::DevNode;
using testsupport::SysfsTree;
using testsupport::UsbDevice;

// Builds sysfs-shaped directory trees and compares what the backend finds in them with the
// expected names, node paths, devices and container identities. There are two ways in: the full
// scan, which yields the ordered list of ports, and Look, which inspects one entry, reads the
// evidence up its device chain and derives the identity from that. The MachineTree tests start
// from a populated tree, the others build their own. One table of damaged entries is run twice,
// first in the test process and then in child processes that remount the tree, whose results come
// back as text joined with semicolons.
std::vector<std::string> Names(const std::vector<linux_os::SerialTty>& ttys) {
    std::vector<std::string> names;
    for (const linux_os::SerialTty& tty : ttys) names.push_back(tty.name);
    return names;
}

// The names keep the order of the scan, so comparing them with a list checks the order as well as
// the membership.
std::vector<std::string> ScannedNames(const SysfsTree& tree) {
    return Names(linux_os::ScanSerialTtys({tree.sysRoot(), tree.devRoot()}));
}

// The last name gets its semicolon too, so a reader can cut at each one and have no remainder:
// ttyS0 and ttyUSB0 give "ttyS0;ttyUSB0;", and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + ";";
    return text;
}

// What one look at the entry `name` finds of its port and of its container, copied out.
struct Looked {
    std::string device, busDevice, bus, usbDevice, idVendor, idProduct, serial;
    std::optional<std::string> identity;  // nothing: the system container
};

// Two kinds of nothing can come back: no Looked at all means the entry is not a port, while a
// Looked without an identity is a port that belongs to the system container.
std::optional<Looked> Look(const linux_os::SysfsRoots& roots, const std::string& name) {
    auto room = std::make_unique<linux_os::TtyBuffers>();
    const std::optional<linux_os::TtyView> tty = linux_os::InspectEntry(roots, name, *room);
    if (!tty) return std::nullopt;
    auto chain = std::make_unique<linux_os::ChainBuffers>();
    const linux_os::ContainerEvidence e = linux_os::ReadContainerEvidence(*tty, *chain);
    const std::optional<linux_os::ContainerName> identity = linux_os::ContainerIdentity(e);
    // The strings are copied here, while both buffer objects still exist; they are freed when this
    // function returns.
    return Looked{std::string(tty->device), std::string(e.busDevice),
                  std::string(e.bus),       std::string(e.usbDevice),
                  std::string(e.idVendor),  std::string(e.idProduct),
                  std::string(e.serial),    identity ? std::optional<std::string>(identity->Joined()) : std::nullopt};
}

// An entry that is not a port is reported as a failure first. Otherwise its empty result would
// look like the system container, and a test expecting that would pass for the wrong reason.
std::optional<std::string> IdentityOf(const SysfsTree& tree, const std::string& name) {
    const std::optional<Looked> looked = Look({tree.sysRoot(), tree.devRoot()}, name);
    EXPECT_TRUE(looked) << name;
    return looked ? looked->identity : std::nullopt;
}

// True for a port of the system container as well, since only the outer result is asked for.
bool IsPort(const SysfsTree& tree, const std::string& name) {
    return Look({tree.sysRoot(), tree.devRoot()}, name).has_value();
}

// A machine as it looks after boot with two adapters plugged in.
class MachineTree : public ::testing::Test {
protected:
    MachineTree() {
        tree.addBuiltIn("ttyS0");
        for (const char* name : {"ttyS1", "ttyS2", "ttyS3"}) tree.addPlaceholder(name);
        for (const char* name : {"tty", "tty0", "tty1", "console", "ptmx"}) tree.addVirtual(name);
        // Both ports belong to one USB device, on interfaces 1 and 0. The higher number is added
        // first, so the expected order cannot come from the order of creation.
        tree.addUsbSerial("ttyUSB10", UsbDevice{"1-2", "0403", "6010", "FT2232X"}, 1);
        tree.addUsbSerial("ttyUSB2", UsbDevice{"1-2", "0403", "6010", "FT2232X"}, 0);
        tree.addCdcAcm("ttyACM0", UsbDevice{"1-1.4", "2e8a", "000a", "E660583883"});
        // This entry is added with false and must not be listed; the addEntry calls further down
        // that pass true all produce ports.
        tree.addEntry("sys/devices/platform/soc/ttyprintk", "ttyprintk", false);
    }
    // GoogleTest constructs a new fixture for each test, so a test may change the tree without
    // affecting the others.
    SysfsTree tree;
};

TEST_F(MachineTree, ListsTheDevicesPortsInNaturalOrder) {
    const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys({tree.sysRoot(), tree.devRoot()});
    // This has to be an ASSERT, because the lines below index up to ttys[3].
    ASSERT_EQ(Names(ttys), (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyUSB2", "ttyUSB10"}));
    EXPECT_EQ(ttys[0].node, tree.devRoot() + "/ttyACM0");
    EXPECT_EQ(ttys[3].node, tree.devRoot() + "/ttyUSB10");
    // Devices are named relative to the sysfs root with no leading slash, while nodes carry the
    // full path of the device root.
    EXPECT_EQ(ttys[1].device, "devices/pnp0/00:00/00:00:0/00:00:0.0");
    EXPECT_EQ(ttys[1].bus, "serial-base");
    EXPECT_EQ(ttys[3].device, "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/ttyUSB10");
    EXPECT_EQ(ttys[3].bus, "usb-serial");
}

TEST_F(MachineTree, ContainerIdentityFollowsTheOwningDevice) {
    EXPECT_EQ(IdentityOf(tree, "ttyS0"), std::nullopt);
    // The identity joins vendor, product and serial number with colons, and nothing in it depends
    // on the interface, so ttyUSB10 gets the same one.
    EXPECT_EQ(IdentityOf(tree, "ttyUSB2"), "usb:0403:6010:FT2232X");
    EXPECT_EQ(IdentityOf(tree, "ttyUSB10"), "usb:0403:6010:FT2232X");  // one device, one container
    EXPECT_EQ(IdentityOf(tree, "ttyACM0"), "usb:2e8a:000a:E660583883");
    EXPECT_FALSE(IsPort(tree, "ttyS1"));
    EXPECT_FALSE(IsPort(tree, "tty0"));
}

// The walk reads what decides the container and no further: the first bus up the chain, and
// above a bus that is not the machine's own the nearest USB device, as the interface's parent.
TEST_F(MachineTree, ContainerEvidenceEndsWhereTheContainerIsDecided) {
    const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
    const std::optional<Looked> acm = Look(roots, "ttyACM0");
    ASSERT_TRUE(acm);
    // Here the first bus up the chain is usb, found at the interface 1-1.4:1.0, and the USB device
    // is its parent 1-1.4.
    EXPECT_EQ(acm->busDevice, "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0");
    EXPECT_EQ(acm->bus, "usb");
    EXPECT_EQ(acm->usbDevice, "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4");
    EXPECT_EQ(acm->idVendor, "2e8a");
    EXPECT_EQ(acm->idProduct, "000a");
    EXPECT_EQ(acm->serial, "E660583883");

    const std::optional<Looked> adapter = Look(roots, "ttyUSB2");
    ASSERT_TRUE(adapter);
    // The adapter's port directory is itself on the usb-serial bus, so the walk finds its bus one
    // level lower than for ttyACM0 and reaches the USB device two levels up, past the interface
    // 1-2:1.0.
    EXPECT_EQ(adapter->busDevice, "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB2");
    EXPECT_EQ(adapter->bus, "usb-serial");
    EXPECT_EQ(adapter->usbDevice, "devices/pci0000:00/0000:00:14.0/usb1/1-2");

    const std::optional<Looked> builtIn = Look(roots, "ttyS0");
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn->busDevice, "devices/pnp0/00:00/00:00:0/00:00:0.0");
    EXPECT_EQ(builtIn->bus, "serial-base");
    EXPECT_EQ(builtIn->usbDevice, "");  // not looked for
}

// Devices with no bus are passed over on the way up; with none at all the port is the machine's.
TEST(SysfsScan, TheFirstDeviceOnABusDecides) {
    SysfsTree tree;
    tree.addEntry("sys/devices/pcmcia_socket0/0.0/card", "ttyCS0", true);
    // The bus link sits on the parent 0.0 and not on card, so the walk passes card and the
    // identity names 0.0. Three steps up from 0.0 is sys, which makes the target sys/bus/pcmcia.
    tree.makeSymlink("sys/devices/pcmcia_socket0/0.0/subsystem", "../../../bus/pcmcia");
    tree.addEntry("sys/devices/odd/thing", "ttyODD0", true);
    EXPECT_EQ(IdentityOf(tree, "ttyCS0"), "sysfs:devices/pcmcia_socket0/0.0");
    EXPECT_EQ(IdentityOf(tree, "ttyODD0"), std::nullopt);
}

// Roots as a caller may write them: through a link, with a trailing slash, with a dot-dot.
// Each finds the ports and devices the canonical roots find, named below the root alike.
TEST_F(MachineTree, RootsWrittenOtherwiseFindTheSame) {
    tree.makeSymlink("linked", tree.sysRoot());
    const std::vector<linux_os::SerialTty> canonical = linux_os::ScanSerialTtys({tree.sysRoot(), tree.devRoot()});
    for (const std::string& sys : {tree.path("linked"), tree.sysRoot() + "/", tree.path("sys/../sys")}) {
        const linux_os::SysfsRoots roots{sys, tree.devRoot()};
        const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys(roots);
        // Equal names also mean equal lengths, which keeps canonical[i] in range in the loop
        // below.
        ASSERT_EQ(Names(ttys), Names(canonical)) << sys;
        for (std::size_t i = 0; i < ttys.size(); ++i) EXPECT_EQ(ttys[i].device, canonical[i].device) << sys;
        const std::optional<Looked> acm = Look(roots, "ttyACM0");
        ASSERT_TRUE(acm) << sys;
        // The expected path holds no trace of the spelling of the root: neither "linked" nor a
        // dot-dot may show up in it.
        EXPECT_EQ(acm->usbDevice, "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4") << sys;
    }
}

TEST(SysfsScan, AdapterWithoutSerialNumberIsNamedByItsPlace) {
    SysfsTree tree;
    tree.addUsbSerial("ttyUSB0", UsbDevice{"3-1.2", "067b", "2303", ""});
    // Vendor and product alone would be the same for two adapters of one model, so the device's
    // path takes their place and tells them apart by where they are plugged in.
    EXPECT_EQ(IdentityOf(tree, "ttyUSB0"), "sysfs:devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.2");
}

TEST(SysfsScan, DevNameDecidesTheNodePath) {
    SysfsTree tree;
    tree.addEntry("sys/devices/platform/gadget", "serial!port0", true);  // the kernel's '!' for '/'
    DevNode renamed;
    // DEVNAME differs from the entry's name here: the port is still listed and sorted as ttyS7,
    // and only its node follows DEVNAME.
    renamed.devName = "ports/uart/7";
    tree.addBuiltIn("ttyS7", renamed);
    const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys({tree.sysRoot(), tree.devRoot()});
    ASSERT_EQ(Names(ttys), (std::vector<std::string>{"serial!port0", "ttyS7"}));
    EXPECT_EQ(ttys[0].node, tree.devRoot() + "/serial/port0");
    EXPECT_EQ(ttys[1].node, tree.devRoot() + "/ports/uart/7");
}

// Each case damages one port's entry of a tree that also holds a good port ttyS0.
// Every case of the table on a tree as the scan finds it: `Listed` gives the entries' names
// for a tree, however it is reached.
void CheckDamagedEntries(const std::function<std::vector<std::string>(const SysfsTree&)>& listed) {
    // This must be the path at which addUsbSerial puts ttyUSB0 by default, since the cases edit
    // files below it. The lambdas hold both strings by reference, so the strings have to outlive
    // the table.
    const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0";
    const std::string entry = usb + "/tty/ttyUSB0";
    struct Case {
        const char* what;
        std::function<void(SysfsTree&)> damage;
        // Says whether ttyUSB0 must still be found; ttyS0 is expected in every case. The parameter
        // of the same name is the function that does the listing.
        bool listed;
    } const cases[] = {
        {"intact", [](SysfsTree&) {}, true},
        {"no uevent", [&](SysfsTree& t) { t.remove(entry + "/uevent"); }, false},
        {"uevent without DEVNAME", [&](SysfsTree& t) { t.writeFile(entry + "/uevent", "MAJOR=188\nMINOR=0\n"); },
         false},
        {"empty DEVNAME", [&](SysfsTree& t) { t.writeFile(entry + "/uevent", "DEVNAME=\n"); }, false},
        {"DEVNAME leaving the device root",
         [&](SysfsTree& t) { t.writeFile(entry + "/uevent", "DEVNAME=../etc/passwd\n"); }, false},
        {"absolute DEVNAME", [&](SysfsTree& t) { t.writeFile(entry + "/uevent", "DEVNAME=/etc/passwd\n"); }, false},
        {"binary uevent", [&](SysfsTree& t) { t.writeFile(entry + "/uevent", std::string("\0\xff\n=\x01", 5)); },
         false},
        {"uevent too large to be an attribute",
         [&](SysfsTree& t) { t.writeFile(entry + "/uevent", "DEVNAME=ttyUSB0\n" + std::string(70000, 'x')); }, false},
        {"uevent is a directory",
         [&](SysfsTree& t) {
             t.remove(entry + "/uevent");
             t.makeDirectory(entry + "/uevent");
         },
         false},
        {"uevent is a FIFO",
         [&](SysfsTree& t) {  // opened at all, a FIFO without a writer would block a plain open
             t.remove(entry + "/uevent");
             // The old file has to go first, because mkfifo fails on an existing path. A failed
             // ASSERT leaves only this lambda, and the case is still checked afterwards.
             ASSERT_EQ(::mkfifo(t.path(entry + "/uevent").c_str(), 0644), 0);
         },
         false},
        {"uevent is a symlink",
         [&](SysfsTree& t) {  // to what would pass for one, were it followed
             // The content is a valid uevent, so the link itself is the only reason to refuse the
             // entry.
             t.writeFile("dev/elsewhere", "DEVNAME=ttyUSB0\n");
             t.remove(entry + "/uevent");
             t.makeSymlink(entry + "/uevent", t.path("dev/elsewhere"));
         },
         false},
        {"garbage type", [&](SysfsTree& t) { t.writeFile(entry + "/type", "%s%n%x\n"); }, true},
        {"placeholder type", [&](SysfsTree& t) { t.writeFile(entry + "/type", "0\n"); }, false},
        {"no device link", [&](SysfsTree& t) { t.remove(entry + "/device"); }, false},
        {"dangling device link",
         [&](SysfsTree& t) {
             t.remove(entry + "/device");
             // Three steps up from the entry is the interface directory 1-1:1.0, where an intact
             // link would find ttyUSB0 and this one finds nothing.
             t.makeSymlink(entry + "/device", "../../../gone");
         },
         false},
        {"device link loop",
         [&](SysfsTree& t) {
             t.remove(entry + "/device");
             t.makeSymlink(entry + "/device", "device");
         },
         false},
        {"device link to a file",
         [&](SysfsTree& t) {
             t.remove(entry + "/device");
             t.makeSymlink(entry + "/device", "uevent");
         },
         false},
        {"device link leaving the device tree",
         [&](SysfsTree& t) {
             t.remove(entry + "/device");
             // The target exists and is a directory, so the entry is refused for where the link
             // leads and not because it dangles.
             t.makeSymlink(entry + "/device", t.path("dev"));
         },
         false},
        {"device link with a very long target",
         [&](SysfsTree& t) {
             // The "./" steps change nothing about the destination. With the 16 characters added
             // below, the target is 4016 long, still under the PATH_MAX of 4096, and it resolves
             // to the usual device.
             std::string target;
             while (target.size() < 4000) target += "./";
             t.remove(entry + "/device");
             t.makeSymlink(entry + "/device", target + "../../../ttyUSB0");
         },
         true},
        {"class link loop",
         [&](SysfsTree& t) {
             t.remove("sys/class/tty/ttyUSB0");
             t.makeSymlink("sys/class/tty/ttyUSB0", "ttyUSB0");
         },
         false},
        {"dangling class link", [&](SysfsTree& t) { t.remove(usb); }, false},
        {"class entry is a file",
         [&](SysfsTree& t) {
             t.remove("sys/class/tty/ttyUSB0");
             t.writeFile("sys/class/tty/ttyUSB0", "DEVNAME=ttyUSB0\n");
         },
         false},
        {"class entry is a real directory (old kernels)",
         [&](SysfsTree& t) {
             t.remove("sys/class/tty/ttyUSB0");
             t.makeDirectory("sys/class/tty/ttyUSB0");
             t.writeFile("sys/class/tty/ttyUSB0/uevent", "DEVNAME=ttyUSB0\n");
             // The entry is now a directory inside class/tty, so three steps up from it reach sys,
             // and the rest of the target leads to the usual device.
             t.makeSymlink("sys/class/tty/ttyUSB0/device",
                           "../../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0");
         },
         true},
        {"entry under virtual/ with a device link",
         [&](SysfsTree& t) {
             t.makeDirectory("sys/devices/virtual/tty/ttyUSB0");
             t.writeFile("sys/devices/virtual/tty/ttyUSB0/uevent", "DEVNAME=ttyUSB0\n");
             // Dropping 12 characters removes "sys/devices/", and three steps up from the entry is
             // sys/devices, so the link leads to the real device. Lying under virtual/ is all that
             // rules the entry out.
             t.makeSymlink("sys/devices/virtual/tty/ttyUSB0/device", "../../../" + usb.substr(12));
             t.remove("sys/class/tty/ttyUSB0");
             t.makeSymlink("sys/class/tty/ttyUSB0", "../../devices/virtual/tty/ttyUSB0");
         },
         false},
        {"no node under dev/", [&](SysfsTree& t) { t.remove("dev/ttyUSB0"); }, true},
    };
    for (const Case& c : cases) {
        // Each case gets a new tree, so damage does not add up. The sound ttyS0 shows that the
        // scan carries on past a bad entry.
        SysfsTree tree;
        tree.addBuiltIn("ttyS0");
        tree.addUsbSerial("ttyUSB0");
        c.damage(tree);
        const std::vector<std::string> expected =
            c.listed ? std::vector<std::string>{"ttyS0", "ttyUSB0"} : std::vector<std::string>{"ttyS0"};
        EXPECT_EQ(listed(tree), expected) << c.what;
    }
}

TEST(SysfsScan, DamagedEntriesAreLeftOutAndNothingBreaks) { CheckDamagedEntries(ScannedNames); }

// On a mount without devices (as a machine mounts /sys) attributes are opened at once, without
// the look before the open: the same entries are left out, and nothing blocks.
TEST(SysfsScan, DamagedEntriesAreLeftOutOnAMountWithoutDevices) {
    // A private mount namespace takes rights that not every machine grants, so the test is skipped
    // with the reason where it cannot run.
    if (const std::optional<std::string> why = testsupport::PrivateSystemUnavailable()) GTEST_SKIP() << *why;
    CheckDamagedEntries([](const SysfsTree& tree) {
        const testsupport::ChildRun run = testsupport::RunChild(testsupport::ChildConsole::Redirected, [&] {
            const std::string sys = tree.sysRoot();
            // The order matters: the namespace is split off first, and its mounts are made private
            // so that nothing spreads back to the host. The tree is then bound onto itself,
            // because only a mount point can be remounted, and MS_NODEV needs that second call
            // since the first bind ignores it.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(sys.c_str(), sys.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, sys.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_NODEV, nullptr) != 0)
                return 10;
            const std::string names = Joined(ScannedNames(tree));
            // Exit code 11 stands for a write that failed or fell short, 10 for a mount step that
            // failed.
            return ::write(STDOUT_FILENO, names.data(), names.size()) == static_cast<ssize_t>(names.size()) ? 0 : 11;
        });
        // The code is returned as a made-up name that matches no expected list, so the case fails
        // and its message shows the code.
        if (run.exitCode != 0) return std::vector<std::string>{"(child: " + std::to_string(run.exitCode) + ")"};
        std::vector<std::string> names;
        // Each name ends at its semicolon: "ttyS0;ttyUSB0;" is cut at 5 and 13, and the search
        // from 14 finds nothing and ends the loop.
        for (std::size_t from = 0, end; (end = run.output.find(';', from)) != std::string::npos; from = end + 1)
            names.push_back(run.output.substr(from, end - from));
        return names;
    });
}

TEST(SysfsScan, MissingRootsGiveNoPorts) {
    EXPECT_TRUE(linux_os::ScanSerialTtys({"/nonexistent/sys", "/nonexistent/dev"}).empty());
    SysfsTree tree;
    tree.addBuiltIn("ttyS0");
    // Only the class directory goes. The device of ttyS0 stays under devices, which shows that
    // ports are looked for through class/tty alone.
    tree.remove("sys/class/tty");
    EXPECT_TRUE(ScannedNames(tree).empty());
}

TEST(SysfsScan, NamesAreTakenAsBytes) {
    SysfsTree tree;
    const std::string notUtf8 = "tty\xff\xfeUSB\xc3";
    // 3 and 252 make 255 bytes, the Linux limit for one file name.
    const std::string longest = "tty" + std::string(252, 'L');  // the longest name a directory holds
    tree.addUsbSerial(notUtf8, UsbDevice{"1-3", "0403", "6001", "\xff\x01"});
    tree.addEntry("sys/devices/platform/long", longest, true);
    tree.addEntry("sys/devices/platform/fmt", "%s%n", true);
    const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys({tree.sysRoot(), tree.devRoot()});
    // Byte values set this order: "%" comes before "t", and after the shared "tty" an L (0x4c)
    // comes before 0xff. With signed bytes 0xff would be negative and the last two would swap.
    ASSERT_EQ(Names(ttys), (std::vector<std::string>{"%s%n", longest, notUtf8}));
    EXPECT_EQ(ttys[2].node, tree.devRoot() + "/" + notUtf8);
    EXPECT_EQ(IdentityOf(tree, notUtf8), std::string("usb:0403:6001:\xff\x01"));
}

TEST(SysfsScan, UnreadablePartsLookMissingToOtherUsers) {
    SysfsTree tree;
    tree.addBuiltIn("ttyS0");
    tree.addUsbSerial("ttyUSB0");
    tree.addUsbSerial("ttyUSB1", UsbDevice{"1-2", "0403", "6001", "B2"});
    tree.addCdcAcm("ttyACM0", UsbDevice{"1-3", "2e8a", "000a", "C3"});
    tree.changeMode("sys/class/tty/ttyUSB0/uevent", 0);  // no DEVNAME to be had: left out
    tree.changeMode("sys/class/tty/ttyS0/type", 0);  // no placeholder mark: kept
    // An unreadable serial number counts as none, so ttyUSB1 stays listed but is identified by its
    // path.
    tree.changeMode("sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/serial", 0);
    // Without search permission on this directory nothing below it can be reached, the tty entry
    // included, so ttyACM0 drops out of the list.
    tree.changeMode("sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", 0);  // the ACM port's interface
    // The modes mean nothing to root, so the look is taken as an unprivileged user, and the
    // findings come back as a single string.
    const std::string seen = testsupport::AsUnprivilegedUser([&] {
        const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
        std::string text = Joined(Names(linux_os::ScanSerialTtys(roots)));
        // A port of the system container would add the word "system", so it cannot be mistaken for
        // an entry that was not found, which adds nothing.
        if (const std::optional<Looked> tty = Look(roots, "ttyUSB1")) text += tty->identity.value_or("system");
        return text;
    });
    EXPECT_EQ(seen, "ttyS0;ttyUSB1;sysfs:devices/pci0000:00/0000:00:14.0/usb1/1-2");
}

}  // namespace
