/*
 * Walks a fake device interface list and checks what reaches the port table, the console and the
 * caller. A failed list query either raises, as in EnumerateComPorts, or is printed and the walk
 * goes on, as in ListSerialPorts. The tests reset the fake, set its interfaces or script a query
 * result with Inject, run the walk, and then read the table, the output or the journal of calls.
 */
#include "discovery/enumeration.h"

#include "QEV_SDK_Uart.h"
#include "discovery/listing_report.h"
#include "unit_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using discovery::EnumerateComPorts;
using discovery::FailurePolicy;
using discovery::PortTable;
using testing::ElementsAre;
using testsupport::BuiltInPort;
using testsupport::Entries;
using testsupport::RaisedBy;
using testsupport::UsbAdapter;

const WString kA = QEV_W("/dev/ttyS4");
const WString kB = QEV_W("/dev/ttyUSB0");

testsupport::State& WithTwoPorts() {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {BuiltInPort(kA, QEV_W("ttyS4")), UsbAdapter(kB, QEV_W("ttyUSB0"))};
    return os;
}

TEST(Enumeration, QueriesPresentComPortsWithTheSizeItWasGiven) {
    WithTwoPorts();
    std::vector<WString> walked;
    EXPECT_TRUE(discovery::WalkSerialInterfaces(FailurePolicy::Raise, [&](const WString& p) { walked.push_back(p); }));
    EXPECT_THAT(walked, ElementsAre(kA, kB));
    // The list is each path with a zero after it, then one more zero that ends the list. For these
    // two paths that is 10 + 1 + 12 + 1 + 1 = 25 units.
    const std::string length = std::to_string(kA.size() + 1 + kB.size() + 1 + 1);
    EXPECT_THAT(testsupport::Current().journal,
                ElementsAre("CM_Get_Device_Interface_List_SizeW(comport, null, 0)",
                            "CM_Get_Device_Interface_ListW(comport, null, buffer, " + length + ", 0)"));
}

TEST(Enumeration, OneInterfaceNeedsItsLengthPlusTwo) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {UsbAdapter(kB, QEV_W("ttyUSB0"))};
    int visits = 0;
    discovery::WalkSerialInterfaces(FailurePolicy::Raise, [&](const WString& p) {
        ++visits;
        EXPECT_EQ(p, kB);
    });
    EXPECT_EQ(visits, 1);
    // A single path needs its own zero and the list's zero: 12 + 2 = 14 units. The journal's entry
    // 0 is the size query, entry 1 the list query.
    EXPECT_EQ(os.journal[1],
              "CM_Get_Device_Interface_ListW(comport, null, buffer, " + std::to_string(kB.size() + 2) + ", 0)");
}

TEST(Enumeration, AnEmptyListIsANoticeAndLeavesTheTableAlone) {
    // An empty list is no failure under either policy: the walk returns false, prints the notice
    // and raises nothing.
    for (FailurePolicy policy : {FailurePolicy::Print, FailurePolicy::Raise}) {
        testsupport::Reset();  // size answer 1: the one-unit zero buffer
        bool visited = false;
        EXPECT_FALSE(discovery::WalkSerialInterfaces(policy, [&](const WString&) { visited = true; }));
        EXPECT_FALSE(visited);
        EXPECT_EQ(testsupport::Stdout(), "No serial devices were found.\n");
    }
    PortTable table;
    testsupport::Reset();
    EnumerateComPorts(table);
    EXPECT_EQ(table.Count(), 0u);
    WithTwoPorts();
    EnumerateComPorts(table);
    EXPECT_THAT(Entries(table), ElementsAre(kA, kB)) << "appearing interfaces start at the next free position";
}

// The table only grows here: an enumeration neither clears it nor skips paths it already holds.
// Two interfaces enumerated three times give six entries, and an empty list adds none.
TEST(Enumeration, EveryEnumerationAppendsAgain) {
    WithTwoPorts();
    PortTable table;
    std::int32_t status = 9;
    discovery::ListSerialPorts(table, &status);
    EnumerateComPorts(table);
    EXPECT_THAT(Entries(table), ElementsAre(kA, kB, kA, kB));
    discovery::ListSerialPorts(table, &status);
    EXPECT_EQ(table.Count(), 6u);
    testsupport::Current().interfaces.clear();
    EnumerateComPorts(table);
    EXPECT_EQ(table.Count(), 6u) << "a removed device keeps its entries";
    // At() counts from 0, so kA sits at 0, 2 and 4.
    EXPECT_EQ(table.At(4), kA);
}

TEST(EnumerateComPorts, RaisesOnFailingQueries) {
    WithTwoPorts();
    // The scripted values are the call's result, the last error and the length it hands out. The
    // raised text shows the result in hexadecimal.
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {0x13, 0, ULONG{0}});
    PortTable table;
    EXPECT_EQ(RaisedBy([&] { EnumerateComPorts(table); }),
              QEV_W("Failed to get size of device interface list. (length = 0, cr = 0x13)"));

    WithTwoPorts();
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {CR_SUCCESS, 0, ULONG{0}});
    EXPECT_EQ(RaisedBy([&] { EnumerateComPorts(table); }),
              QEV_W("Failed to get size of device interface list. (length = 0, cr = 0x0)"))
        << "a zero length is a failure too";

    WithTwoPorts();
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1,
                        {CR_SUCCESS, 0, ULONG{5}});  // the list has grown since
    // The list query is not scripted here: the fake itself refuses a buffer of 5 units for a list
    // that needs 25, with 0x1a.
    EXPECT_EQ(RaisedBy([&] { EnumerateComPorts(table); }),
              QEV_W("Failed to get device interface list. (length = 5, cr = 0x1a)"));
    EXPECT_EQ(table.Count(), 0u);
}

TEST(EnumerateComPorts, AnUnreadableContainerStopsBeforeItsPathIsAppended) {
    testsupport::State& os = WithTwoPorts();
    os.interfaces.push_back(UsbAdapter(QEV_W("/dev/ttyACM0"), QEV_W("ttyACM0")));
    // Without the property the query answers 0x25. The container is read before the path is
    // appended, so ttyS4 is in the table, ttyUSB0 is not, and ttyACM0 is not reached.
    os.interfaces[1].containerId.reset();
    PortTable table;
    EXPECT_EQ(RaisedBy([&] { EnumerateComPorts(table); }),
              QEV_W("Failed to get containerId. (cr = 0x25, DeviceInterface = /dev/ttyUSB0)"));
    EXPECT_THAT(Entries(table), ElementsAre(kA));
    EXPECT_TRUE(testsupport::Stdout().empty());
}

TEST(ListingEnumeration, FailingQueriesArePrintedInDecimalAndTheListingGoesOn) {
    WithTwoPorts();
    // The size query fails yet still hands out a length of 40, and the listing goes on with a
    // buffer of that size.
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {26, 0, ULONG{40}});
    testsupport::Inject("CM_Get_Device_Interface_ListW", 1, {26, 0, {}});
    PortTable table;
    std::int32_t status = 0;
    discovery::ListSerialPorts(table, &status);
    EXPECT_EQ(testsupport::Stdout(),
              "Failed to get size of device interface list.\nlength = 40, cr = 26\n"
              "Failed to get device interface list.\nlength = 40, cr = 26\n"
              "No serial devices were found.\n")
        << "a list query that wrote nothing leaves the zero-filled buffer";
    // The status tells that nothing was listed, not that a query failed: the next test has a
    // failed list query too, but finds a port and ends with 0.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(table.Count(), 0u);
}

// A failed list query that filled the whole buffer without a terminating unit: the walk
// takes the buffer's last unit as the end and reads nothing beyond it.
TEST(ListingEnumeration, AListWithoutItsTerminatorIsWalkedWithinTheBuffer) {
    testsupport::State& os = WithTwoPorts();
    // Twelve units of path plus the X make 13, which is also the length handed out below. The walk
    // takes the 13th unit as the end, so the X is dropped and the path comes out whole.
    const WString leftovers = WString(kB) + QEV_W("X");  // no zero anywhere
    const ULONG length = static_cast<ULONG>(leftovers.size());
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {0, 0, length});
    testsupport::Inject("CM_Get_Device_Interface_ListW", 1, {26, 0, {}});
    os.listLeftovers = leftovers + QEV_W("/dev/ttyS9");  // and more than the buffer holds
    PortTable table;
    std::int32_t status = 1;
    discovery::ListSerialPorts(table, &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(Entries(table), ElementsAre(kB));
    EXPECT_EQ(testsupport::Stdout(),
              "Failed to get device interface list.\nlength = " + std::to_string(length) + ", cr = 26\n" +
                  testsupport::Utf8(kB) +
                  "\n    PortName: ttyUSB0\n"
                  "    In System Container: FALSE\n    Restricted: FALSE\n    UWP Accessible: TRUE\n\n");
}

TEST(ListingEnumeration, ASizeOfZeroMeansNoBufferAndAnEmptyList) {
    WithTwoPorts();
    // The same result as in the raise test, 0x13, is printed in decimal here, as 19. With a length
    // of 0 the list query is still made, with a null buffer, and the fake answers 3.
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {0x13, 0, ULONG{0}});
    PortTable table;
    std::int32_t status = 0;
    discovery::ListSerialPorts(table, &status);
    EXPECT_THAT(testsupport::Current().journal,
                testing::Contains("CM_Get_Device_Interface_ListW(comport, null, null, 0, 0)"));
    EXPECT_EQ(testsupport::Stdout(),
              "Failed to get size of device interface list.\nlength = 0, cr = 19\n"
              "Failed to get device interface list.\nlength = 0, cr = 3\n"
              "No serial devices were found.\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
