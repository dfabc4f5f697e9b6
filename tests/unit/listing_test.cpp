/*
 * Runs the port listing against fake interfaces and checks the printed blocks, the status and the
 * port table. For each interface the listing reads three properties, appends the path to the table
 * and prints one block. The status is 0 once ports were listed, and 1 when none was found or a
 * container could not be read.
 */
#include "discovery/listing_report.h"

#include "QEV_SDK_Uart.h"
#include "unit_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using discovery::ListSerialPorts;
using discovery::PortTable;
using testing::ElementsAre;
using testsupport::BuiltInPort;
using testsupport::Entries;
using testsupport::UsbAdapter;

TEST(Listing, NothingPresent) {
    testsupport::Reset();
    PortTable table;
    // Starts at the opposite of the expected value, so that a status left unwritten fails the
    // test.
    std::int32_t status = 0;
    ListSerialPorts(table, &status);
    EXPECT_EQ(testsupport::Stdout(), "No serial devices were found.\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(table.Count(), 0u);
}

TEST(Listing, OneBlockPerInterfaceInListOrder) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {BuiltInPort(QEV_W("/dev/ttyS4"), QEV_W("ttyS4")),
                     UsbAdapter(QEV_W("/dev/ttyUSB0"), QEV_W("ttyUSB0"))};
    PortTable table;
    std::int32_t status = 1;
    ListSerialPorts(table, &status);
    EXPECT_EQ(testsupport::Stdout(),
              "/dev/ttyS4\n"
              "    PortName: ttyS4\n"
              "    In System Container: TRUE\n"
              "    Restricted: FALSE\n"
              "    UWP Accessible: TRUE\n"
              "\n"
              "/dev/ttyUSB0\n"
              "    PortName: ttyUSB0\n"
              "    In System Container: FALSE\n"
              "    Restricted: FALSE\n"
              "    UWP Accessible: TRUE\n"
              "\n");
    EXPECT_EQ(status, 0);
    EXPECT_THAT(Entries(table), ElementsAre(QEV_W("/dev/ttyS4"), QEV_W("/dev/ttyUSB0")));
    for (const testsupport::ConsoleWrite& block : os.console)
        EXPECT_EQ(block.writer, testsupport::ConsoleWrite::Writer::WideChecked);
}

TEST(Listing, ReadsTheFlagsInOrderAndAppendsBeforePrinting) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {UsbAdapter(QEV_W("/dev/ttyUSB0"), QEV_W("ttyUSB0"))};
    PortTable table;
    // The table as the block is printed: its own path is in already.
    std::vector<std::vector<WString>> tableAtBlock;
    // The hook is called with each journal entry; it copies the table at the moment the block is
    // written, which the table's final state could not show.
    os.onCall = [&](const std::string& entry) {
        if (entry == "ConsoleWriteWideChecked()") tableAtBlock.push_back(Entries(table));
    };
    std::int32_t status = 1;
    ListSerialPorts(table, &status);
    EXPECT_THAT(tableAtBlock, ElementsAre(ElementsAre(QEV_W("/dev/ttyUSB0"))));
    // The block goes out as one write, after the three property reads. The journal has the same
    // order, so its entries 2 to 4 are those reads.
    EXPECT_THAT(testsupport::CallNames(),
                ElementsAre("CM_Get_Device_Interface_List_SizeW", "CM_Get_Device_Interface_ListW",
                            "CM_Get_Device_Interface_PropertyW", "CM_Get_Device_Interface_PropertyW",
                            "CM_Get_Device_Interface_PropertyW", "ConsoleWriteWideChecked"));
    EXPECT_THAT(os.journal[2], testing::HasSubstr("PortName"));
    EXPECT_THAT(os.journal[3], testing::HasSubstr("Restricted"));
    EXPECT_THAT(os.journal[4], testing::HasSubstr("ContainerId"));
}

TEST(Listing, FlagsAndDefaults) {
    // Each row gives a path, then the port name, container and restricted properties. A missing
    // name prints "(not set)". A missing restricted property, as for /dev/b, prints Restricted
    // TRUE and UWP Accessible FALSE. For /dev/c the value 0xFF prints TRUE for both, so the two
    // lines are not simply each other's opposite.
    struct Case {
        testsupport::Interface port;
        const char* block;
    } cases[] = {
        {{QEV_W("/dev/a"), std::nullopt, testsupport::GuidProperty(testsupport::kOtherContainer),
          testsupport::BooleanProperty(0)},
         "/dev/a\n    PortName: (not set)\n    In System Container: FALSE\n    Restricted: FALSE\n    UWP Accessible: "
         "TRUE\n\n"},
        {{QEV_W("/dev/b"), testsupport::StringProperty(QEV_W("b")),
          testsupport::GuidProperty(testsupport::kSystemContainer), std::nullopt},
         "/dev/b\n    PortName: b\n    In System Container: TRUE\n    Restricted: TRUE\n    UWP Accessible: FALSE\n\n"},
        {{QEV_W("/dev/c"), testsupport::StringProperty(QEV_W("c")),
          testsupport::GuidProperty(testsupport::kOtherContainer), testsupport::BooleanProperty(0xFF)},
         "/dev/c\n    PortName: c\n    In System Container: FALSE\n    Restricted: TRUE\n    UWP Accessible: TRUE\n\n"},
        {{QEV_W("/dev/\u00e9"), testsupport::StringProperty(QEV_W("\u00e9")),
          testsupport::GuidProperty(testsupport::kSystemContainer), testsupport::BooleanProperty(0)},
         "/dev/\xc3\xa9\n    PortName: \xc3\xa9\n    In System Container: TRUE\n    Restricted: FALSE\n    UWP "
         "Accessible: TRUE\n\n"},
    };
    for (const Case& c : cases) {
        testsupport::State& os = testsupport::Reset();
        os.interfaces = {c.port};
        PortTable table;
        std::int32_t status = 1;
        ListSerialPorts(table, &status);
        EXPECT_EQ(testsupport::Stdout(), c.block);
        EXPECT_EQ(status, 0);
    }
}

TEST(Listing, AnUnreadableContainerEndsTheListingWithStatusOne) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {UsbAdapter(QEV_W("/dev/ttyUSB0"), QEV_W("ttyUSB0")),
                     UsbAdapter(QEV_W("/dev/ttyUSB1"), QEV_W("ttyUSB1")),
                     UsbAdapter(QEV_W("/dev/ttyUSB2"), QEV_W("ttyUSB2"))};
    // A string where a GUID is expected: the query itself succeeds, hence cr = 0x0 in the message,
    // but the container still counts as unreadable.
    os.interfaces[1].containerId = testsupport::StringProperty(QEV_W("no"));
    PortTable table;
    std::int32_t status = 0;
    try {
        ListSerialPorts(table, &status);
        ADD_FAILURE() << "no exception";
    } catch (const wexception& e) {
        EXPECT_EQ(WString(e.what()), QEV_W("Failed to get containerId. (cr = 0x0, DeviceInterface = /dev/ttyUSB1)"));
    }
    // The status was 0 before, so the listing wrote 1 although it left by an exception.
    EXPECT_EQ(status, 1);
    // The first port was appended and printed before the failure and stays. The second fails
    // before either step, and the third is not reached.
    EXPECT_THAT(Entries(table), ElementsAre(QEV_W("/dev/ttyUSB0")));
    EXPECT_EQ(testsupport::Stdout().find("ttyUSB1"), std::string::npos);
    EXPECT_NE(testsupport::Stdout().find("/dev/ttyUSB0\n"), std::string::npos);
}

TEST(ListExport, UsesTheProcessTable) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {UsbAdapter(QEV_W("/dev/ttyUSB0"), QEV_W("ttyUSB0"))};
    // The process table is shared by whatever runs in this process, so the test counts from what
    // it finds instead of expecting an empty table.
    const std::size_t before = discovery::ProcessPortTable().Count();
    std::int32_t status = 1;
    QEV_UART_List(&status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(discovery::ProcessPortTable().Count(), before + 1);
    EXPECT_EQ(discovery::ProcessPortTable().At(before), QEV_W("/dev/ttyUSB0"));
}

}  // namespace
