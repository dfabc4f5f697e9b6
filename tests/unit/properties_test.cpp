/*
 * Checks how the discovery code reads three properties of a device interface, the port name, the
 * restricted flag and the container id, and how it decides UWP access from two booleans. Each
 * property test installs one interface in the fake platform, calls the function under test and
 * compares the result. The journal of the fake shows which property was asked for and with what
 * buffer size.
 */
#include "discovery/properties.h"

#include "fake_platform/fake_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using discovery::GetPortName;
using discovery::IsInSystemContainer;
using discovery::IsRestricted;

const WString kPath = QEV_W("/dev/ttyUSB0");

// Resets the fake before adding the interface, so a row never sees the property of the row before.
// The path is overwritten with kPath; the other members are, in order, the port name, the
// container id and the restricted flag.
testsupport::State& WithInterface(testsupport::Interface i) {
    testsupport::State& os = testsupport::Reset();
    i.path = kPath;
    os.interfaces.push_back(i);
    return os;
}

TEST(GetPortName, ReadsUpTo511UnitsAndDefaultsToEmpty) {
    // 511 units and the terminating zero fill a 512-unit buffer exactly; one more unit makes 1026
    // bytes and the name comes back empty.
    const WString longest(511, QEV_W('n'));
    struct Case {
        std::optional<testsupport::Property> property;
        WString expected;
    } cases[] = {
        {testsupport::StringProperty(QEV_W("COM3")), QEV_W("COM3")},
        {testsupport::StringProperty(longest), longest},  // 1024 bytes with its zero unit
        {testsupport::StringProperty(longest + QEV_W("n")), QEV_W("")},  // does not fit the buffer
        {testsupport::Property{DEVPROP_TYPE_GUID, std::vector<BYTE>(16, 0x41)}, QEV_W("")},
        {std::nullopt, QEV_W("")},
    };
    for (const Case& c : cases) {
        WithInterface({kPath, c.property, {}, {}});
        EXPECT_EQ(GetPortName(kPath), c.expected);
    }
    // Looks at the state left by the last row, where the property is absent; the request is the
    // same whatever the value.
    EXPECT_EQ(testsupport::Current().journal.front(),
              "CM_Get_Device_Interface_PropertyW(/dev/ttyUSB0, PortName, 1024, 0)");
}

TEST(GetPortName, NeverReadsPastTheBufferWhenTheValueLacksATerminator) {
    // 1024 bytes without a zero fill the buffer to its last unit. The result must stop at 512
    // units, each made of two 0x41 bytes, instead of searching on for a terminator.
    testsupport::Property unterminated{DEVPROP_TYPE_STRING, std::vector<BYTE>(1024, 0x41)};
    WithInterface({kPath, unterminated, {}, {}});
    EXPECT_EQ(GetPortName(kPath), WString(512, QEV_W('\x4141')));
}

// Whatever is not a clear false counts as restricted: a missing property, a byte of 1, which is
// not DEVPROP_TRUE, and a zero byte under the wrong type.
TEST(IsRestricted, FalseOnlyForABooleanFalse) {
    struct Case {
        std::optional<testsupport::Property> property;
        bool expected;
    } cases[] = {
        {testsupport::BooleanProperty(static_cast<BYTE>(DEVPROP_TRUE)), true},
        {testsupport::BooleanProperty(static_cast<BYTE>(DEVPROP_FALSE)), false},
        {testsupport::BooleanProperty(1), true},
        {std::nullopt, true},
        {testsupport::Property{DEVPROP_TYPE_GUID, {0}}, true},
    };
    for (const Case& c : cases) {
        WithInterface({kPath, {}, {}, c.property});
        EXPECT_EQ(IsRestricted(kPath), c.expected);
    }
    EXPECT_EQ(testsupport::Current().journal.front(),
              "CM_Get_Device_Interface_PropertyW(/dev/ttyUSB0, Restricted, 1, 0)");
}

TEST(IsInSystemContainer, ComparesAllSixteenBytes) {
    WithInterface({kPath, {}, testsupport::GuidProperty(testsupport::kSystemContainer), {}});
    EXPECT_TRUE(IsInSystemContainer(kPath));
    EXPECT_EQ(testsupport::Current().journal.front(),
              "CM_Get_Device_Interface_PropertyW(/dev/ttyUSB0, ContainerId, 16, 0)");
    for (int byte = 0; byte < 16; ++byte) {
        BYTE id[16];
        std::copy(std::begin(testsupport::kSystemContainer), std::end(testsupport::kSystemContainer), id);
        // Flips one bit in a fresh copy of the id, so exactly one byte differs in each round; a
        // comparison that skipped that byte would return true.
        id[byte] ^= 0x01;
        WithInterface({kPath, {}, testsupport::GuidProperty(id), {}});
        EXPECT_FALSE(IsInSystemContainer(kPath)) << "byte " << byte;
    }
}

// Unlike the other two readers, this one has no default and throws. In the last row the read
// succeeds with 16 bytes, hence cr = 0x0, and only the type is wrong.
TEST(IsInSystemContainer, RaisesWhenTheIdIsNoGuid) {
    struct Case {
        std::optional<testsupport::Property> property;
        WString message;
    } cases[] = {
        {std::nullopt, QEV_W("Failed to get containerId. (cr = 0x25, DeviceInterface = /dev/ttyUSB0)")},
        {testsupport::StringProperty(QEV_W("longer than sixteen bytes")),
         QEV_W("Failed to get containerId. (cr = 0x1a, DeviceInterface = /dev/ttyUSB0)")},
        {testsupport::Property{DEVPROP_TYPE_STRING, std::vector<BYTE>(16, 0)},
         QEV_W("Failed to get containerId. (cr = 0x0, DeviceInterface = /dev/ttyUSB0)")},
    };
    for (const Case& c : cases) {
        WithInterface({kPath, {}, c.property, {}});
        try {
            IsInSystemContainer(kPath);
            // Without this line a call that returns normally would let the row pass.
            ADD_FAILURE() << "no exception";
        } catch (const wexception& e) {
            EXPECT_EQ(WString(e.what()), c.message);
        }
    }
}

// Covers all four input pairs; only both being true denies access.
TEST(IsUwpAccessible, OnlyRestrictedSystemPortsAreNot) {
    EXPECT_TRUE(discovery::IsUwpAccessible(false, false));
    EXPECT_TRUE(discovery::IsUwpAccessible(false, true));
    EXPECT_TRUE(discovery::IsUwpAccessible(true, false));
    EXPECT_FALSE(discovery::IsUwpAccessible(true, true));
}

}  // namespace
