// The configuration manager's interface list and property calls over synthetic trees, with
// the platform's size, CR_BUFFER_SMALL and error semantics; and once over this machine.
#include "platform/linux/devices/device_interfaces.h"
#include "platform/api.h"
#include "platform/posix/base/utf.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::DevNode;
using testsupport::SysfsTree;
using testsupport::UsbDevice;

// What the list calls answer when they are given a non-empty device id. A null or an empty id is
// accepted as no filter at all.
constexpr CONFIGRET kInvalidDeviceId = 0x1E;
// Preset into the type before each property read, so a test can tell a type the call wrote from
// one it left alone. kUntouched does the same for each byte of the value buffer.
constexpr DEVPROPTYPE kUntouchedType = 0xDEAD;
constexpr BYTE kUntouched = 0xAB;

// Builds the UTF-16 text that the calls take and return from the UTF-8 names the tree is made
// with.
WString W(const std::string& utf8) {
    WString wide;
    posix::Utf8ToUtf16(utf8, false, wide);
    return wide;
}

GUID ComPorts() { return GUID_DEVINTERFACE_COMPORT; }

// The list as the platform lays it out: each path and its zero, then the final zero.
WString MultiString(const std::vector<WString>& paths) {
    // A path of n units takes n + 1 here, and the list takes one unit more at its end. Paths of
    // 454 and 455 units give 455 + 456 + 1 = 912, and no paths give a single zero.
    WString list;
    for (const WString& path : paths) list += path + WCHAR(0);
    return list + WCHAR(0);
}

// Both answers of a size query and the list query that follows it. The length is in UTF-16 units
// and the buffer holds exactly that many, so comparing the whole buffer also checks the
// terminators.
struct Listing {
    CONFIGRET sizeResult;
    ULONG length;
    CONFIGRET listResult;
    WString buffer;
};

// Makes the two calls in the order a caller does, feeding the size of the first into the second.
// The class is taken by value because its address is handed on, and the device id stays null.
Listing List(const linux_os::SysfsRoots& roots, GUID interfaceClass = ComPorts()) {
    Listing l{};
    l.sizeResult = linux_os::InterfaceListSize(roots, &l.length, &interfaceClass, nullptr, 0);
    // The filler shows up in a comparison if the list call writes fewer units than the size call
    // promised.
    l.buffer.assign(l.length, u'#');
    // A size of 0 skips the list call, which leaves listResult at its zero start value. Even an
    // empty list has a length of 1, so this happens only when the size call gave no length.
    if (l.length != 0)
        l.listResult = linux_os::InterfaceList(roots, &interfaceClass, nullptr, l.buffer.data(), l.length, 0);
    return l;
}

// One property read with its outputs. The size goes in as the capacity of the buffer and comes out
// as the bytes of the value, while the buffer keeps its full capacity, so tests cut it to size
// before comparing a value shorter than it.
struct PropertyRead {
    CONFIGRET result;
    DEVPROPTYPE type;
    ULONG size;
    std::vector<BYTE> buffer;
};

PropertyRead ReadProperty(const linux_os::SysfsRoots& roots, const WString& path, const DEVPROPKEY& key,
                          ULONG bufferSize) {
    // The outputs start from known values: after a failed read, the sentinel type, the given size
    // and the filler bytes prove that nothing was written.
    PropertyRead r{0, kUntouchedType, bufferSize, std::vector<BYTE>(bufferSize, kUntouched)};
    r.result = linux_os::InterfaceProperty(roots, path.c_str(), &key, &r.type, r.buffer.data(), &r.size, 0);
    return r;
}

// The value bytes of a string property: the units in memory order, then a terminator that comes
// from the zero fill, since only the text itself is copied. "ttyUSB0" has 7 units and gives (7 +
// 1) * 2 = 16 bytes.
std::vector<BYTE> Utf16Bytes(const WString& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(WCHAR), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(WCHAR));
    return bytes;
}

// The container id expected of built-in ports, as the 16 bytes of the GUID lie in memory.
const std::vector<BYTE> kSystemContainerBytes = {0,    0,    0,    0,    0,    0,    0,    0,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A machine with three ports to list (ttyS0, ttyUSB0 and ttyACM0) among entries that must stay out
// of the list: two unconfigured 8250 placeholders and three virtual ttys. Each test gets a tree of
// its own, so a change made by one is not seen by another.
class Machine : public ::testing::Test {
protected:
    Machine() {
        tree.addBuiltIn("ttyS0");
        tree.addPlaceholder("ttyS1");
        tree.addPlaceholder("ttyS2");
        for (const char* name : {"tty0", "console", "ptmx"}) tree.addVirtual(name);
        tree.addUsbSerial("ttyUSB0");
        // ttyACM0 has its sysfs entry but no node under the dev root. It is still listed, and its
        // missing node makes it the restricted port of this machine.
        DevNode absent;
        absent.create = false;
        tree.addCdcAcm("ttyACM0", UsbDevice{"1-3", "2e8a", "000a", "E6605838"}, absent);
    }
    // Points the code under test at the tree in place of the real /sys and /dev.
    linux_os::SysfsRoots roots() const { return {tree.sysRoot(), tree.devRoot()}; }
    WString node(const std::string& name) const { return W(tree.devRoot() + "/" + name); }

    SysfsTree tree;
};

TEST_F(Machine, SizeCountsEveryPathAndBothKindsOfZero) {
    const Listing l = List(roots());
    ASSERT_EQ(l.sizeResult, CR_SUCCESS);
    // The expected order is not the order in which the fixture added the ports: ttyACM0 was added
    // last and comes first.
    const WString expected = MultiString({node("ttyACM0"), node("ttyS0"), node("ttyUSB0")});
    EXPECT_EQ(l.length, expected.size());
    EXPECT_EQ(l.listResult, CR_SUCCESS);
    EXPECT_EQ(l.buffer, expected);
}

// The size is all or nothing: a buffer one unit short gets an error and not a partial list, and a
// larger one is filled only as far as the list goes.
TEST_F(Machine, ListThatNoLongerFitsFailsAndLeavesTheBuffer) {
    GUID comPorts = ComPorts();
    ULONG length = 0;
    ASSERT_EQ(linux_os::InterfaceListSize(roots(), &length, &comPorts, nullptr, 0), CR_SUCCESS);

    // Just the final zero is missing from this buffer, so it fails only if the call counts that
    // zero as well.
    WString shortBuffer(length - 1, u'#');
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, shortBuffer.data(), length - 1, 0), CR_BUFFER_SMALL);
    EXPECT_EQ(shortBuffer, WString(length - 1, u'#'));

    // Three spare units after the list, whose filler must survive.
    WString roomy(length + 3, u'#');
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, roomy.data(), length + 3, 0), CR_SUCCESS);
    EXPECT_EQ(roomy.substr(length), u"###");  // nothing written past the list

    // A port that appears between the two queries makes the answered size too small.
    tree.addUsbSerial("ttyUSB1", UsbDevice{"1-4", "0403", "6015", "X9"});
    // Still the size from before ttyUSB1 was added. The list call has to look at the ports again
    // and notice that they have outgrown it.
    WString buffer(length, u'#');
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, buffer.data(), length, 0), CR_BUFFER_SMALL);
}

// What may happen to the ports between a size query and the list query that follows it, and
// what that list query must then answer: the ports as they are now, or CR_BUFFER_SMALL when
// they no longer fit the size the first query gave.
struct ChangeBetweenQueries {
    const char* name;
    std::function<void(SysfsTree&)> change;
    CONFIGRET listResult;
    std::vector<std::string> nodesListed;  // on CR_SUCCESS
};

// Runs the test body once for each row of the table below, each time on a fresh Machine, so the
// rows do not depend on their order.
class ListAfterAChange : public Machine, public ::testing::WithParamInterface<ChangeBetweenQueries> {};

TEST_P(ListAfterAChange, ListsThePortsAsTheyAreNow) {
    GUID comPorts = ComPorts();
    ULONG length = 0;
    ASSERT_EQ(linux_os::InterfaceListSize(roots(), &length, &comPorts, nullptr, 0), CR_SUCCESS);
    // The change falls exactly between the two queries: length describes the ports before it, the
    // list call sees those after it.
    GetParam().change(tree);
    WString buffer(length, u'#');
    ASSERT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, buffer.data(), length, 0), GetParam().listResult);
    // A refused list has no contents to compare, which is why the rows expecting CR_BUFFER_SMALL
    // name no nodes.
    if (GetParam().listResult != CR_SUCCESS) return;
    std::vector<WString> paths;
    for (const std::string& name : GetParam().nodesListed) paths.push_back(node(name));
    // Only the front of the buffer is compared, because a list that shrank since the size query
    // ends before the buffer does.
    const WString expected = MultiString(paths);
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);

    // Nothing is left over for a later list query to mistake for the ports of its time.
    tree.addUsbSerial("ttyUSB9", UsbDevice{"1-9", "0403", "6015", "LATE"});
    // The 64 extra units make room for the added port, so a success without its node would mean
    // that the call answered from an earlier look.
    WString later(length + 64, u'#');
    ASSERT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, later.data(), length + 64, 0), CR_SUCCESS);
    EXPECT_NE(later.find(node("ttyUSB9")), WString::npos);
}

// A node whose DEVNAME differs from the name of its entry, which moves the interface to another
// path.
DevNode NamedNode(const std::string& devName) {
    DevNode node;
    node.devName = devName;
    return node;
}

// Rows that add a path to the list outgrow the first size and expect CR_BUFFER_SMALL. Rows that
// remove or shorten one still fit and expect the current ports. A type of 0 marks an 8250 entry as
// having no UART, so writing that file alone adds or removes a port.
INSTANTIATE_TEST_SUITE_P(
    DeviceInterfaces, ListAfterAChange,
    ::testing::Values(
        ChangeBetweenQueries{"NothingChanged", [](SysfsTree&) {}, CR_SUCCESS, {"ttyACM0", "ttyS0", "ttyUSB0"}},
        ChangeBetweenQueries{"PortUnplugged",
                             [](SysfsTree& machine) { machine.remove("sys/class/tty/ttyUSB0"); },
                             CR_SUCCESS,
                             {"ttyACM0", "ttyS0"}},
        ChangeBetweenQueries{"PortPluggedIn",
                             [](SysfsTree& machine) {
                                 machine.addUsbSerial("ttyUSB1", UsbDevice{"1-4", "0403", "6015", "X9"});
                             },
                             CR_BUFFER_SMALL,
                             {}},
        // Unplugged and another device plugged in under the same entry name, with a shorter node.
        ChangeBetweenQueries{
            "EntryMadeAgainForAnotherNode",
            [](SysfsTree& machine) {
                machine.remove("sys/class/tty/ttyUSB0");
                // "usb0" is three units shorter than "ttyUSB0", so the new list fits the old size.
                // The entry name is the same as before, so a list that went by entry names would
                // still return the old node.
                machine.addUsbSerial("ttyUSB0", UsbDevice{"1-5", "0403", "6015", "Y1"}, 0, NamedNode("usb0"));
            },
            CR_SUCCESS,
            {"ttyACM0", "ttyS0", "usb0"}},
        // An 8250 port configured, or unconfigured, in place: the entry stays, its type changes.
        ChangeBetweenQueries{"PlaceholderConfigured",
                             [](SysfsTree& machine) { machine.writeFile("sys/class/tty/ttyS1/type", "4\n"); },
                             CR_BUFFER_SMALL,
                             {}},
        ChangeBetweenQueries{"PortUnconfigured",
                             [](SysfsTree& machine) { machine.writeFile("sys/class/tty/ttyS0/type", "0\n"); },
                             CR_SUCCESS,
                             {"ttyACM0", "ttyUSB0"}}),
    [](const ::testing::TestParamInfo<ChangeBetweenQueries>& change) { return std::string(change.param.name); });

// What may happen to a port between a listing and the property reads that follow it on the
// same thread, and what its port name read must then answer. Whatever the thread's listing
// saw, every property of every port must read as on a thread that listed nothing, and so
// must they after a second listing.
struct ChangeBeforeReads {
    const char* name;
    std::function<void(SysfsTree&)> change;
    std::string port;  // whose node is read
    CONFIGRET portNameResult;  // of that read
};

// As with the list table, each row starts from a fresh Machine and a change that no other row
// sees.
class ReadsAfterAChange : public Machine, public ::testing::WithParamInterface<ChangeBeforeReads> {};

TEST_P(ReadsAfterAChange, AnswerAsAFreshLookWould) {
    // Nine reads in a fixed order, three properties for each of three ports, so index i stands for
    // the same read in each pass. Index 4, for example, is the container id of ttyS0.
    const auto readAll = [&] {
        std::vector<PropertyRead> reads;
        for (const char* port : {"ttyACM0", "ttyS0", "ttyUSB0"}) {
            for (const DEVPROPKEY* key : {&DEVPKEY_DeviceInterface_Serial_PortName, &DEVPKEY_Device_ContainerId,
                                          &DEVPKEY_DeviceInterface_Restricted}) {
                reads.push_back(ReadProperty(roots(), node(port), *key, 1024));
            }
        }
        return reads;
    };
    // Listed and read once before the change, as a listing does.
    ASSERT_EQ(List(roots()).listResult, CR_SUCCESS);
    // The results are dropped. The reads are made so that anything a thread might keep from them
    // is in place before the change.
    readAll();
    GetParam().change(tree);
    const std::vector<PropertyRead> afterListing = readAll();
    // Listed again: the list is the ports as a scan finds them now.
    const Listing relisted = List(roots());
    ASSERT_EQ(relisted.listResult, CR_SUCCESS);
    // The relisted buffer must match a direct scan in both nodes and order, as it is compared
    // whole.
    std::vector<WString> scanned;  // by a pass with nothing to take over
    for (const linux_os::SerialTty& tty : linux_os::ScanSerialTtys(roots())) scanned.push_back(W(tty.node));
    EXPECT_EQ(relisted.buffer, MultiString(scanned));
    const std::vector<PropertyRead> afterRelisting = readAll();
    std::vector<PropertyRead> fresh;
    // The lambda fills a local by reference, so the join has to come before fresh is used.
    // Destroying the thread without it would end the process.
    std::thread([&] { fresh = readAll(); }).join();  // a thread with no listing of its own
    for (const std::vector<PropertyRead>* reads : {&afterListing, &afterRelisting}) {
        const char* when = reads == &afterListing ? "after the listing, read " : "listed again, read ";
        // Guards the indexing below, which walks both vectors by the size of fresh.
        ASSERT_EQ(reads->size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ((*reads)[i].result, fresh[i].result) << when << i;
            // Failed reads are compared too: type and buffer then hold the sentinels on both
            // sides, so a read that fails but still writes something is caught.
            EXPECT_EQ((*reads)[i].type, fresh[i].type) << when << i;
            EXPECT_EQ((*reads)[i].buffer, fresh[i].buffer) << when << i;
        }
    }
    // The passes above only have to agree with each other, and would do so if they were all wrong
    // in the same way. This pins down the answer that the row expects.
    EXPECT_EQ(ReadProperty(roots(), node(GetParam().port), DEVPKEY_DeviceInterface_Serial_PortName, 1024).result,
              GetParam().portNameResult);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceInterfaces, ReadsAfterAChange,
    ::testing::Values(
        ChangeBeforeReads{"NothingChanged", [](SysfsTree&) {}, "ttyUSB0", CR_SUCCESS},
        ChangeBeforeReads{"PortUnplugged", [](SysfsTree& machine) { machine.remove("sys/class/tty/ttyUSB0"); },
                          "ttyUSB0", CR_NO_SUCH_DEVICE_INTERFACE},
        // Another adapter in the same USB place: the same entry name and link, another node,
        // and on a file system that hands numbers out again perhaps the same inode.
        ChangeBeforeReads{
            "AnotherAdapterInTheSamePlace",
            [](SysfsTree& machine) {
                machine.remove("sys/class/tty/ttyUSB0");
                machine.remove("sys/devices/pci0000:00/0000:00:14.0/usb1/1-1");
                // The new adapter takes over the entry name and the USB place 1-1, but its node is
                // now usb0. The read asks for the path of ttyUSB0, which no entry names any more,
                // and so must not find the interface.
                machine.addUsbSerial("ttyUSB0", UsbDevice{"1-1", "0403", "6001", "OTHER"}, 0, NamedNode("usb0"));
            },
            "ttyUSB0", CR_NO_SUCH_DEVICE_INTERFACE},
        // The same node, another adapter: its container id is the new one's.
        ChangeBeforeReads{"AnotherAdapterForTheSameNode",
                          [](SysfsTree& machine) {
                              machine.remove("sys/class/tty/ttyUSB0");
                              machine.remove("sys/devices/pci0000:00/0000:00:14.0/usb1/1-1");
                              DevNode existing;
                              existing.create = false;  // the old node stays
                              // Entry, USB place and node path all match the old adapter. Only the
                              // product id and the serial differ, so what was read before gives no
                              // other sign of the swap than these.
                              machine.addUsbSerial("ttyUSB0", UsbDevice{"1-1", "0403", "6015", "OTHER"}, 0, existing);
                          },
                          "ttyUSB0", CR_SUCCESS},
        // The access check is made afresh: the node went, so the port is restricted now.
        ChangeBeforeReads{"NodeRemoved", [](SysfsTree& machine) { machine.remove("dev/ttyUSB0"); }, "ttyUSB0",
                          CR_SUCCESS},
        // An 8250 port unconfigured, or its type changed, in place: the entry stays.
        ChangeBeforeReads{"PortUnconfigured",
                          [](SysfsTree& machine) { machine.writeFile("sys/class/tty/ttyS0/type", "0\n"); }, "ttyS0",
                          CR_NO_SUCH_DEVICE_INTERFACE},
        ChangeBeforeReads{"AnotherUartType",
                          [](SysfsTree& machine) { machine.writeFile("sys/class/tty/ttyS0/type", "3\n"); }, "ttyS0",
                          CR_SUCCESS}),
    [](const ::testing::TestParamInfo<ChangeBeforeReads>& change) { return std::string(change.param.name); });

// A path names the interface whose node it is now: once an entry of another name has the node
// of a listed port that went, a read of that path answers for the new entry, whether or not a
// listing came between, since nothing of the earlier listing is kept.
TEST_F(Machine, PathNamesTheEntryThatHasItsNodeNow) {
    ASSERT_EQ(List(roots()).listResult, CR_SUCCESS);
    tree.remove("sys/class/tty/ttyUSB0");
    DevNode sameNode;
    sameNode.devName = "ttyUSB0";
    // The node file of the unplugged port is still there, so the new entry takes it over and none
    // is created.
    sameNode.create = false;
    tree.addUsbSerial("ttyUSB7", UsbDevice{"1-7", "0403", "6001", "NEW"}, 0, sameNode);
    // The first round reads with only the outdated listing behind it, the second after a new one,
    // and both have to give the same answer.
    for (bool relisted : {false, true}) {
        if (relisted) {
            ASSERT_EQ(List(roots()).listResult, CR_SUCCESS);
        }
        const PropertyRead name = ReadProperty(roots(), node("ttyUSB0"), DEVPKEY_DeviceInterface_Serial_PortName, 1024);
        EXPECT_EQ(name.result, CR_SUCCESS) << relisted;
        // The path ends in ttyUSB0 while the port name is ttyUSB7: the name comes from the entry
        // and not from the path that was asked for.
        EXPECT_EQ(std::vector<BYTE>(name.buffer.begin(), name.buffer.begin() + name.size), Utf16Bytes(u"ttyUSB7"))
            << relisted;
    }
}

// An empty list is a success and not an error: its length is 1 and its one unit is the final zero.
TEST(DeviceInterfaces, NoPortsOrAnotherClassGiveTheEmptyList) {
    SysfsTree empty;
    empty.addVirtual("tty0");
    const Listing none = List({empty.sysRoot(), empty.devRoot()});
    EXPECT_EQ(none.sizeResult, CR_SUCCESS);
    EXPECT_EQ(none.length, 1u);
    EXPECT_EQ(none.listResult, CR_SUCCESS);
    EXPECT_EQ(none.buffer, WString(1, 0));

    SysfsTree withPort;
    withPort.addUsbSerial("ttyUSB0");
    // A well-known interface class, that of HID devices, which the USB serial port in the tree
    // does not belong to.
    const GUID hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    const Listing otherClass = List({withPort.sysRoot(), withPort.devRoot()}, hid);
    EXPECT_EQ(otherClass.length, 1u);
    EXPECT_EQ(otherClass.buffer, WString(1, 0));
}

// Two entries with the same DEVNAME would give the same path twice, and a path could then not tell
// them apart. The list holds it once.
TEST(DeviceInterfaces, EntriesNamingOneNodeGiveOneInterface) {
    SysfsTree tree;
    DevNode shared;
    shared.devName = "ttyUSB0";
    tree.addUsbSerial("ttyUSB0");
    UsbDevice other;
    // A USB place of its own, so that the second device does not land in the directory of the
    // first.
    other.port = "1-2";
    tree.addUsbSerial("ttyUSB1", other, 0, shared);  // a DEVNAME no kernel would repeat
    const Listing l = List({tree.sysRoot(), tree.devRoot()});
    EXPECT_EQ(l.listResult, CR_SUCCESS);
    const WString path = W(tree.devRoot() + "/ttyUSB0");
    EXPECT_EQ(l.buffer, MultiString({path}));
    // The path, its own zero and the final zero.
    EXPECT_EQ(l.length, path.size() + 2);
}

TEST_F(Machine, ListCallsCheckTheirArguments) {
    GUID comPorts = ComPorts();
    // A nonzero start value, so that the check below can see that a refused size query sets the
    // length to 0.
    ULONG length = 77;
    WCHAR buffer[256] = {};
    WCHAR someDevice[] = u"USB\\VID_0403&PID_6001\\A10K3BXZ";
    // An empty device id counts as none: both calls accept it just as they accept null.
    WCHAR emptyId[] = u"";
    EXPECT_EQ(linux_os::InterfaceListSize(roots(), nullptr, &comPorts, nullptr, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceListSize(roots(), &length, nullptr, nullptr, 0), CR_INVALID_POINTER);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(linux_os::InterfaceListSize(roots(), &length, &comPorts, nullptr, 1), CR_INVALID_FLAG);
    EXPECT_EQ(linux_os::InterfaceListSize(roots(), &length, &comPorts, someDevice, 0), kInvalidDeviceId);
    EXPECT_EQ(linux_os::InterfaceListSize(roots(), &length, &comPorts, emptyId, 0), CR_SUCCESS);

    EXPECT_EQ(linux_os::InterfaceList(roots(), nullptr, nullptr, buffer, 256, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, nullptr, 256, 0), CR_INVALID_POINTER);
    // Unlike the property call, the list call has no way to ask for a size: a null buffer is
    // refused even with a length of 0, and so is a real buffer with that length.
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, nullptr, 0, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, buffer, 0, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, nullptr, buffer, 256, 2), CR_INVALID_FLAG);
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, someDevice, buffer, 256, 0), kInvalidDeviceId);
    EXPECT_EQ(linux_os::InterfaceList(roots(), &comPorts, emptyId, buffer, 256, 0), CR_SUCCESS);
}

// Reads the three properties of each port into buffers that are ample for the name and exact for
// the other two, and checks type, size and value together.
TEST_F(Machine, PropertiesOfEachPort) {
    const std::vector<BYTE> adapterContainer = {0x7b, 0xe3, 0xef, 0x5e, 0x31, 0x92, 0x5a, 0x54,
                                                0x99, 0x16, 0x93, 0xb6, 0xf5, 0xf4, 0xa6, 0xdf};
    struct Case {
        std::string name;
        // Left empty where the row has no fixed value to expect. The container of ttyACM0 is
        // compared after the loop instead.
        std::vector<BYTE> container;
        BYTE restricted;
    } const cases[] = {
        {"ttyS0", kSystemContainerBytes, DEVPROP_FALSE},  // root may open the regular-file node
        {"ttyUSB0", adapterContainer, DEVPROP_FALSE},
        {"ttyACM0", {}, DEVPROP_TRUE},  // no node to open
    };
    for (const Case& c : cases) {
        const WString path = node(c.name);
        const PropertyRead name = ReadProperty(roots(), path, DEVPKEY_DeviceInterface_Serial_PortName, 1024);
        EXPECT_EQ(name.result, CR_SUCCESS) << c.name;
        EXPECT_EQ(name.type, DEVPROP_TYPE_STRING);
        const std::vector<BYTE> expectedName = Utf16Bytes(W(c.name));
        EXPECT_EQ(name.size, expectedName.size());
        // The buffer holds 1024 bytes, so only the part that the call reported as written is
        // compared.
        EXPECT_EQ(std::vector<BYTE>(name.buffer.begin(), name.buffer.begin() + name.size), expectedName);

        const PropertyRead container = ReadProperty(roots(), path, DEVPKEY_Device_ContainerId, 16);
        EXPECT_EQ(container.result, CR_SUCCESS) << c.name;
        EXPECT_EQ(container.type, DEVPROP_TYPE_GUID);
        EXPECT_EQ(container.size, 16u);
        if (!c.container.empty()) {
            EXPECT_EQ(container.buffer, c.container) << c.name;
        }

        const PropertyRead restricted = ReadProperty(roots(), path, DEVPKEY_DeviceInterface_Restricted, 1);
        EXPECT_EQ(restricted.result, CR_SUCCESS) << c.name;
        EXPECT_EQ(restricted.type, DEVPROP_TYPE_BOOLEAN);
        EXPECT_EQ(restricted.size, 1u);
        EXPECT_EQ(restricted.buffer, std::vector<BYTE>{c.restricted}) << c.name;
    }
    // The ACM device has an id of its own, neither the system's nor the adapter's.
    const PropertyRead acm = ReadProperty(roots(), node("ttyACM0"), DEVPKEY_Device_ContainerId, 16);
    // Two USB devices must not share a container, or they would look like parts of one device.
    // Only the difference is checked here, not the value.
    EXPECT_NE(acm.buffer, kSystemContainerBytes);
    EXPECT_NE(acm.buffer, adapterContainer);
}

// A read that is too small still gives the type and the full size, so a caller can allocate and
// ask again, but it leaves the buffer alone.
TEST_F(Machine, ValueThatDoesNotFitReportsTheSizeItNeeds) {
    struct Case {
        const DEVPROPKEY* key;
        DEVPROPTYPE type;
        ULONG needed;
    } const cases[] = {
        {&DEVPKEY_DeviceInterface_Serial_PortName, DEVPROP_TYPE_STRING, 16},  // "ttyUSB0" and its zero
        {&DEVPKEY_Device_ContainerId, DEVPROP_TYPE_GUID, 16},
        {&DEVPKEY_DeviceInterface_Restricted, DEVPROP_TYPE_BOOLEAN, 1},
    };
    for (const Case& c : cases) {
        // One byte less than needed. For the one-byte flag this is an empty buffer, so that row
        // asks with a size of 0 both times.
        const PropertyRead small = ReadProperty(roots(), node("ttyUSB0"), *c.key, c.needed - 1);
        EXPECT_EQ(small.result, CR_BUFFER_SMALL);
        EXPECT_EQ(small.type, c.type);
        EXPECT_EQ(small.size, c.needed);
        EXPECT_EQ(small.buffer, std::vector<BYTE>(c.needed - 1, kUntouched));

        // A null buffer with a size of 0 asks for the size.
        DEVPROPTYPE type = kUntouchedType;
        ULONG size = 0;
        EXPECT_EQ(linux_os::InterfaceProperty(roots(), node("ttyUSB0").c_str(), c.key, &type, nullptr, &size, 0),
                  CR_BUFFER_SMALL);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.needed);
    }
}

TEST(DeviceInterfaces, LongestPortNameFitsItsExactBufferOnly) {
    SysfsTree tree;
    // 255 bytes is the longest file name that Linux file systems commonly allow, so an entry name
    // can hardly get longer. In UTF-16 it takes (3 + 252 + 1) * 2 = 512 bytes.
    const std::string name = "tty" + std::string(252, 'N');  // 255 units, 512 bytes with the zero
    tree.addEntry("sys/devices/platform/long", name, true);
    const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
    const WString path = W(tree.devRoot() + "/" + name);
    const PropertyRead exact = ReadProperty(roots, path, DEVPKEY_DeviceInterface_Serial_PortName, 512);
    EXPECT_EQ(exact.result, CR_SUCCESS);
    EXPECT_EQ(exact.buffer, Utf16Bytes(W(name)));
    // The same value with one byte missing, which cuts into the terminator only. The name is not
    // returned without its zero.
    const PropertyRead oneShort = ReadProperty(roots, path, DEVPKEY_DeviceInterface_Serial_PortName, 511);
    EXPECT_EQ(oneShort.result, CR_BUFFER_SMALL);
    EXPECT_EQ(oneShort.size, 512u);
}

TEST_F(Machine, UnknownPropertiesAndInterfaces) {
    const DEVPROPKEY friendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}},
                                     14};
    // The right fmtid with another number. A key has to match in both parts, so this one is as
    // unknown as a foreign fmtid.
    const DEVPROPKEY portNameOtherId = {DEVPKEY_DeviceInterface_Serial_PortName.fmtid, 5};
    for (const DEVPROPKEY& key : {friendlyName, portNameOtherId}) {
        const PropertyRead r = ReadProperty(roots(), node("ttyUSB0"), key, 64);
        EXPECT_EQ(r.result, CR_NO_SUCH_VALUE);
        // An unknown key is no question of size: neither the type nor the size is touched, unlike
        // with a buffer that is too small.
        EXPECT_EQ(r.type, kUntouchedType);
        EXPECT_EQ(r.size, 64u);
    }
    // Paths are compared as text and not resolved. The one with ".." leads to the node of ttyUSB0
    // and still names no interface, and neither does the bare name, the empty string or the path
    // with a trailing slash.
    const std::vector<WString> unknown = {
        node("ttyS1"),  // a placeholder
        node("ptmx"),  // a virtual tty
        node("ttyUSB9"), W("/dev/../dev/ttyUSB0").insert(0, W(tree.root())), u"ttyUSB0", u"", node("ttyUSB0") + u"/"};
    for (const WString& path : unknown) {
        EXPECT_EQ(ReadProperty(roots(), path, DEVPKEY_Device_ContainerId, 16).result, CR_NO_SUCH_DEVICE_INTERFACE);
    }
}

TEST_F(Machine, PropertyCallChecksItsArguments) {
    const WString path = node("ttyUSB0");
    const DEVPROPKEY& key = DEVPKEY_DeviceInterface_Restricted;
    DEVPROPTYPE type = 0;
    BYTE buffer[16] = {};
    ULONG size = sizeof buffer;
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), nullptr, &key, &type, buffer, &size, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), path.c_str(), nullptr, &type, buffer, &size, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), path.c_str(), &key, nullptr, buffer, &size, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), path.c_str(), &key, &type, buffer, nullptr, 0), CR_INVALID_POINTER);
    // A null buffer is refused here because the size says 16 bytes. With a size of 0 it would be a
    // valid question for the size needed.
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), path.c_str(), &key, &type, nullptr, &size, 0), CR_INVALID_POINTER);
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), path.c_str(), &key, &type, buffer, &size, 1), CR_INVALID_FLAG);
    // The same arguments with nothing wrong in them succeed, so each refusal above came from the
    // one argument that was changed. It also needs size to be still large enough after those
    // calls.
    EXPECT_EQ(linux_os::InterfaceProperty(roots(), path.c_str(), &key, &type, buffer, &size, 0), CR_SUCCESS);
}

// The path of an interface follows the DEVNAME of its entry, while the port name property follows
// the entry. The two are made to differ here so that mixing them up shows.
TEST(DeviceInterfaces, InterfaceIsNamedByItsNodeNotItsEntry) {
    SysfsTree tree;
    DevNode renamed;
    renamed.devName = "ports/uart/7";
    tree.addBuiltIn("ttyS7", renamed);
    // sysfs writes a slash in a device name as "!", so this entry has its node at gs/0.
    tree.addEntry("sys/devices/platform/gadget", "gs!0", true);
    tree.writeFile("dev/ttyS7", "");  // a node of the entry's name, which is not its interface
    const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
    EXPECT_EQ(List(roots).buffer, MultiString({W(tree.devRoot() + "/gs/0"), W(tree.devRoot() + "/ports/uart/7")}));
    const PropertyRead byNode =
        ReadProperty(roots, W(tree.devRoot() + "/ports/uart/7"), DEVPKEY_DeviceInterface_Serial_PortName, 64);
    EXPECT_EQ(byNode.result, CR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(byNode.buffer.begin(), byNode.buffer.begin() + byNode.size), Utf16Bytes(u"ttyS7"));
    EXPECT_EQ(ReadProperty(roots, W(tree.devRoot() + "/gs/0"), DEVPKEY_DeviceInterface_Serial_PortName, 64).result,
              CR_SUCCESS);
    // The file exists and carries the name of an entry, but no entry has it as its node, so it is
    // not an interface.
    EXPECT_EQ(ReadProperty(roots, W(tree.devRoot() + "/ttyS7"), DEVPKEY_DeviceInterface_Serial_PortName, 64).result,
              CR_NO_SUCH_DEVICE_INTERFACE);
}

// The length of the path the list returns, with the DEVNAME spread over directories since no
// single name may be that long.
std::string DevNameForPathOf(const SysfsTree& tree, std::size_t pathLength) {
    // Spreads the name over directories of at most 200 characters. With a dev root of 20
    // characters, a path of 454 leaves 433: 200, a slash, 200, a slash and 31. The path must be
    // longer than the dev root and its slash, since the subtraction is unsigned.
    std::string devName;
    const std::size_t length = pathLength - tree.devRoot().size() - 1;
    while (devName.size() < length) {
        if (!devName.empty()) devName += '/';
        devName += std::string(std::min<std::size_t>(200, length - devName.size()), 'p');
    }
    return devName;
}

TEST(DeviceInterfaces, LongPathsComeBackWholeAndNameTheirInterface) {
    SysfsTree tree;
    // Two neighbouring lengths, so that a limit between them would cut or drop one path and keep
    // the other.
    for (std::size_t length : {454u, 455u}) {
        DevNode node;
        node.devName = DevNameForPathOf(tree, length);
        tree.addEntry("sys/devices/platform/deep" + std::to_string(length), "ttyDeep" + std::to_string(length), true,
                      node);
    }
    const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
    const Listing l = List(roots);
    ASSERT_EQ(l.listResult, CR_SUCCESS);
    // Building from a pointer stops at the first zero, which splits the list into its paths. The
    // second one starts right behind that zero.
    const WString first(l.buffer.c_str());
    const WString second(l.buffer.c_str() + first.size() + 1);
    EXPECT_EQ(first.size(), 454u);
    EXPECT_EQ(second.size(), 455u);
    EXPECT_EQ(l.length, 454u + 455u + 3u);
    for (const WString& path : {first, second}) {
        const PropertyRead name = ReadProperty(roots, path, DEVPKEY_DeviceInterface_Serial_PortName, 1024);
        EXPECT_EQ(name.result, CR_SUCCESS);
        // Ten characters and the zero make 11 units, or 22 bytes.
        EXPECT_EQ(name.size, (7u + 3u + 1u) * 2u);  // "ttyDeep454" and its zero
        EXPECT_EQ(ReadProperty(roots, path, DEVPKEY_DeviceInterface_Restricted, 1).buffer,
                  std::vector<BYTE>{DEVPROP_FALSE});
    }
}

TEST(DeviceInterfaces, NamesThatAreNotUtf8AreReplacedAndStillFound) {
    SysfsTree tree;
    const std::string name =
        "tty\xff"
        "USB\xe2\x82";  // a stray byte and a cut-off sequence
    tree.addUsbSerial(name);
    const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
    // Each malformed stretch becomes one U+FFFD: the stray byte gives one, and the cut-off
    // sequence gives one for its two bytes together.
    const WString path = W(tree.devRoot()) + u"/tty\uFFFDUSB\uFFFD";
    EXPECT_EQ(List(roots).buffer, MultiString({path}));
    const PropertyRead portName = ReadProperty(roots, path, DEVPKEY_DeviceInterface_Serial_PortName, 1024);
    EXPECT_EQ(portName.result, CR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(portName.buffer.begin(), portName.buffer.begin() + portName.size),
              Utf16Bytes(u"tty\uFFFDUSB\uFFFD"));
    // The replaced path does not exist as a file, and a node that cannot be reached reads as
    // restricted. DEVPROP_FALSE therefore shows that access is checked on the node under its
    // original bytes.
    EXPECT_EQ(ReadProperty(roots, path, DEVPKEY_DeviceInterface_Restricted, 1).buffer,
              std::vector<BYTE>{DEVPROP_FALSE});
}

// The flag is about read and write access together, judged for the user who asks and at the far
// end of a symbolic link.
TEST(DeviceInterfaces, RestrictedUnlessTheUserMayOpenTheNodeBothWays) {
    if (::geteuid() != 0) GTEST_SKIP() << "looking as another user needs root";
    SysfsTree tree;
    testsupport::PtyPair pty;
    DevNode ownerOnly, everyone, toOpenNode, toPty, readOnly;
    ownerOnly.mode = 0600;
    readOnly.mode = 0644;
    everyone.mode = 0666;
    // A link to the node of ttyUSB1, so its answer has to follow the permissions of that node.
    toOpenNode.target = tree.path("dev/ttyUSB1");
    toPty.target = pty.slavePath();
    tree.addUsbSerial("ttyUSB0", UsbDevice{"1-1", "0403", "6001", "A"}, 0, ownerOnly);
    tree.addUsbSerial("ttyUSB1", UsbDevice{"1-2", "0403", "6001", "B"}, 0, everyone);
    tree.addUsbSerial("ttyUSB2", UsbDevice{"1-3", "0403", "6001", "C"}, 0, toOpenNode);
    tree.addUsbSerial("ttyUSB3", UsbDevice{"1-4", "0403", "6001", "D"}, 0, toPty);
    tree.addUsbSerial("ttyUSB4", UsbDevice{"1-5", "0403", "6001", "E"}, 0, readOnly);
    ::chmod(pty.slavePath().c_str(), 0620);  // as a terminal's slave usually is: the group may write only
    // One letter for each port in turn: R for restricted, o for open to the user, ? for a failed
    // read. A string is easy to hand back from the unprivileged run.
    const auto look = [&] {
        const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
        std::string flags;
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3", "ttyUSB4"}) {
            const PropertyRead r =
                ReadProperty(roots, W(tree.devRoot() + "/" + name), DEVPKEY_DeviceInterface_Restricted, 1);
            flags += r.result == CR_SUCCESS ? (r.buffer[0] == DEVPROP_TRUE ? 'R' : 'o') : '?';
        }
        return flags;
    };
    // In order: 0600 gives no access, 0666 gives both ways, the link leads to that 0666 node, 0620
    // on the pty gives others nothing, and 0644 lets others read but not write.
    EXPECT_EQ(testsupport::AsUnprivilegedUser(look), "RooRR");
    // The same nodes seen by root, whom the permission bits do not hold back. The answer belongs
    // to the user who asks and not to the node.
    EXPECT_EQ(look(), "ooooo");
}

// Enumerating and reading every property looks at the nodes without opening them.
TEST_F(Machine, NoNodeIsOpened) {
    // Non-blocking, so that the loop reading the events ends once the queue is empty.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // A watch on the directory also reports what happens to the files in it, so one watch covers
    // the nodes directly under the dev root.
    ASSERT_GE(::inotify_add_watch(watch, tree.devRoot().c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);

    const Listing l = List(roots());
    ASSERT_EQ(l.listResult, CR_SUCCESS);
    // Steps from path to path by length plus one. The final zero looks like an empty string there
    // and ends the loop.
    for (const WCHAR* path = l.buffer.c_str(); *path != 0; path += std::char_traits<WCHAR>::length(path) + 1) {
        for (const DEVPROPKEY* key : {&DEVPKEY_DeviceInterface_Serial_PortName, &DEVPKEY_Device_ContainerId,
                                      &DEVPKEY_DeviceInterface_Restricted}) {
            EXPECT_EQ(ReadProperty(roots(), path, *key, 1024).result, CR_SUCCESS);
        }
    }
    // A control: an open does show up.
    const int opened = ::open((tree.devRoot() + "/tty0").c_str(), O_RDONLY | O_CLOEXEC);
    // Without this open, an empty event list could also mean that the watch does not work.
    ASSERT_GE(opened, 0);
    ::close(opened);

    std::vector<std::string> seen;
    // Aligned for the event header, because the records are read in place through a cast pointer.
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = ::read(watch, events, sizeof events)) > 0) {
        for (char* p = events; p < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // An event on the watched directory itself carries no name and is kept as an empty
            // string, so opening the directory would fail the comparison too.
            seen.emplace_back(event->len ? event->name : "");
            // Records vary in length: a fixed header, then len bytes of name including its
            // padding.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // Exactly one event, the open of the control. Listing the ports and reading their properties
    // added none.
    EXPECT_EQ(seen, std::vector<std::string>{"tty0"});
}

// This machine's own ports, through the real entry points: sysfs is read, no device opened.
TEST(ConfigManagerOnThisMachine, ListsWhatSysfsHoldsAndReadsEveryProperty) {
    GUID comPorts = GUID_DEVINTERFACE_COMPORT;
    ULONG length = 0;
    ASSERT_EQ(platform::CM_Get_Device_Interface_List_SizeW(&length, &comPorts, nullptr, 0), CR_SUCCESS);
    // Holds on a machine without ports too, where the list is just the final zero.
    ASSERT_GE(length, 1u);
    WString buffer(length, u'#');
    ASSERT_EQ(platform::CM_Get_Device_Interface_ListW(&comPorts, nullptr, buffer.data(), length, 0), CR_SUCCESS);
    EXPECT_EQ(buffer.back(), 0);

    std::vector<WString> paths;
    for (const WCHAR* path = buffer.c_str(); *path != 0; path += std::char_traits<WCHAR>::length(path) + 1) {
        paths.emplace_back(path);
    }
    for (const WString& path : paths) {
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(path.rfind(u"/dev/", 0), 0u);
        for (const DEVPROPKEY* key : {&DEVPKEY_DeviceInterface_Serial_PortName, &DEVPKEY_Device_ContainerId,
                                      &DEVPKEY_DeviceInterface_Restricted}) {
            DEVPROPTYPE type = 0;
            BYTE value[1024];
            ULONG size = sizeof value;
            EXPECT_EQ(platform::CM_Get_Device_Interface_PropertyW(path.c_str(), key, &type, value, &size, 0),
                      CR_SUCCESS);
        }
    }

    // A built-in UART that answered at boot is listed, in the system container.
    struct stat st {};
    // The text of the type file, or nothing when it cannot be opened or is empty. One byte less
    // than the array is read, so the text stays terminated.
    const std::optional<std::string> type = [] {
        char text[16] = {};
        const int fd = ::open("/sys/class/tty/ttyS0/type", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::optional<std::string>();
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        return n > 0 ? std::optional<std::string>(text) : std::nullopt;
    }();
    // Without a device link or with a type of 0 there is no configured UART to look for. The
    // checks on the listed ports have already run by then, so a skip gives up only the rest.
    if (::stat("/sys/class/tty/ttyS0/device/subsystem", &st) != 0 || !type || *type == "0\n") {
        GTEST_SKIP() << "no built-in UART ttyS0 here";
    }
    const WString ttyS0 = u"/dev/ttyS0";
    ASSERT_NE(std::find(paths.begin(), paths.end(), ttyS0), paths.end());
    DEVPROPTYPE propertyType = 0;
    BYTE container[16];
    ULONG size = sizeof container;
    ASSERT_EQ(platform::CM_Get_Device_Interface_PropertyW(ttyS0.c_str(), &DEVPKEY_Device_ContainerId, &propertyType,
                                                          container, &size, 0),
              CR_SUCCESS);
    // The built-in port of a real machine must give the same container id as the one in the
    // synthetic tree.
    EXPECT_EQ(std::vector<BYTE>(container, container + 16), kSystemContainerBytes);
}

}  // namespace
