#include "discovery/properties.h"

#include "fake_platform/fake_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using discovery::GetPortName;
using discovery::IsInSystemContainer;
using discovery::IsRestricted;

const std::u16string kPath = u"/dev/ttyUSB0";

testsupport::State& WithInterface(testsupport::Interface i) {
    testsupport::State& os = testsupport::Reset();
    i.path = kPath;
    os.interfaces.push_back(i);
    return os;
}

TEST(GetPortName, ReadsUpTo511UnitsAndDefaultsToEmpty) {
    const std::u16string longest(511, u'n');
    struct Case {
        std::optional<testsupport::Property> property;
        std::u16string expected;
    } cases[] = {
        {testsupport::StringProperty(u"COM3"), u"COM3"},
        {testsupport::StringProperty(longest), longest},              // 1024 bytes with its zero unit
        {testsupport::StringProperty(longest + u"n"), u""},           // does not fit the buffer
        {testsupport::Property{DEVPROP_TYPE_GUID, std::vector<BYTE>(16, 0x41)}, u""},
        {std::nullopt, u""},
    };
    for (const Case& c : cases) {
        WithInterface({kPath, c.property, {}, {}});
        EXPECT_EQ(GetPortName(kPath), c.expected);
    }
    EXPECT_EQ(testsupport::Current().journal.front(), "CM_Get_Device_Interface_PropertyW(/dev/ttyUSB0, PortName, 1024, 0)");
}

TEST(GetPortName, NeverReadsPastTheBufferWhenTheValueLacksATerminator) {
    testsupport::Property unterminated{DEVPROP_TYPE_STRING, std::vector<BYTE>(1024, 0x41)};
    WithInterface({kPath, unterminated, {}, {}});
    EXPECT_EQ(GetPortName(kPath), std::u16string(512, u'\x4141'));
}

TEST(IsRestricted, FalseOnlyForABooleanFalse) {
    struct Case {
        std::optional<testsupport::Property> property;
        bool expected;
    } cases[] = {
        {testsupport::BooleanProperty(DEVPROP_TRUE), true},
        {testsupport::BooleanProperty(DEVPROP_FALSE), false},
        {testsupport::BooleanProperty(1), true},
        {std::nullopt, true},
        {testsupport::Property{DEVPROP_TYPE_GUID, {0}}, true},
    };
    for (const Case& c : cases) {
        WithInterface({kPath, {}, {}, c.property});
        EXPECT_EQ(IsRestricted(kPath), c.expected);
    }
    EXPECT_EQ(testsupport::Current().journal.front(), "CM_Get_Device_Interface_PropertyW(/dev/ttyUSB0, Restricted, 1, 0)");
}

TEST(IsInSystemContainer, ComparesAllSixteenBytes) {
    WithInterface({kPath, {}, testsupport::GuidProperty(testsupport::kSystemContainer), {}});
    EXPECT_TRUE(IsInSystemContainer(kPath));
    EXPECT_EQ(testsupport::Current().journal.front(), "CM_Get_Device_Interface_PropertyW(/dev/ttyUSB0, ContainerId, 16, 0)");
    for (int byte = 0; byte < 16; ++byte) {
        BYTE id[16];
        std::copy(std::begin(testsupport::kSystemContainer), std::end(testsupport::kSystemContainer), id);
        id[byte] ^= 0x01;
        WithInterface({kPath, {}, testsupport::GuidProperty(id), {}});
        EXPECT_FALSE(IsInSystemContainer(kPath)) << "byte " << byte;
    }
}

TEST(IsInSystemContainer, RaisesWhenTheIdIsNoGuid) {
    struct Case {
        std::optional<testsupport::Property> property;
        std::u16string message;
    } cases[] = {
        {std::nullopt, u"Failed to get containerId. (cr = 0x25, DeviceInterface = /dev/ttyUSB0)"},
        {testsupport::StringProperty(u"longer than sixteen bytes"), u"Failed to get containerId. (cr = 0x1a, DeviceInterface = /dev/ttyUSB0)"},
        {testsupport::Property{DEVPROP_TYPE_STRING, std::vector<BYTE>(16, 0)},
         u"Failed to get containerId. (cr = 0x0, DeviceInterface = /dev/ttyUSB0)"},
    };
    for (const Case& c : cases) {
        WithInterface({kPath, {}, c.property, {}});
        try {
            IsInSystemContainer(kPath);
            ADD_FAILURE() << "no exception";
        } catch (const wexception& e) {
            EXPECT_EQ(std::u16string(e.what()), c.message);
        }
    }
}

TEST(IsUwpAccessible, OnlyRestrictedSystemPortsAreNot) {
    EXPECT_TRUE(discovery::IsUwpAccessible(false, false));
    EXPECT_TRUE(discovery::IsUwpAccessible(false, true));
    EXPECT_TRUE(discovery::IsUwpAccessible(true, false));
    EXPECT_FALSE(discovery::IsUwpAccessible(true, true));
}

}  // namespace
