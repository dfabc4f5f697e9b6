#include "core/library_lines.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr std::string_view kTwoBlocks =
    "/dev/ttyS0\n    PortName: ttyS0\n    In System Container: TRUE\n    Restricted: TRUE\n    UWP Accessible: FALSE\n\n"
    "\\\\?\\USB#VID_0403\n    PortName: (not set)\n    In System Container: FALSE\n    Restricted: FALSE\n"
    "    UWP Accessible: TRUE\n\n";

TEST(ParseListingTest, ReadsEachBlockAndKeepsItsText) {
    const std::vector<ListedPort> ports = ParseListing(kTwoBlocks);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, "/dev/ttyS0");
    EXPECT_EQ(ports[0].name, "ttyS0");
    EXPECT_TRUE(ports[0].inSystemContainer);
    EXPECT_TRUE(ports[0].restricted);
    EXPECT_FALSE(ports[0].uwpAccessible);
    EXPECT_EQ(ports[1].path, "\\\\?\\USB#VID_0403");
    EXPECT_EQ(ports[1].name, "");
    EXPECT_FALSE(ports[1].restricted);
    EXPECT_EQ(ports[0].block + ports[1].block, kTwoBlocks);
}

TEST(ParseListingTest, SkipsWhatIsNoBlockAndTakesWindowsLineEnds) {
    EXPECT_TRUE(ParseListing("No serial devices were found.\n").empty());
    const std::string crlf =
        "Failed to get size of device interface list. (length = 0, cr = 19)\r\n"
        "COM3\r\n    PortName: COM3\r\n    In System Container: TRUE\r\n    Restricted: TRUE\r\n"
        "    UWP Accessible: FALSE\r\n\r\n";
    const std::vector<ListedPort> ports = ParseListing(crlf);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "COM3");
    // A block cut short is none.
    EXPECT_TRUE(ParseListing("/dev/ttyS0\n    PortName: ttyS0\n    In System Container: TRUE\n").empty());
}

struct OpenLines {
    std::string_view text;
    std::string_view path;
    bool invalidNumber;
    std::vector<OpenStep> steps;
    std::optional<std::uint32_t> firstCode;
};

class ParseOpenReportTest : public testing::TestWithParam<OpenLines> {};

TEST_P(ParseOpenReportTest, FindsEveryFailedStepAndItsCode) {
    const OpenReport report = ParseOpenReport(GetParam().text);
    EXPECT_EQ(report.path, GetParam().path);
    EXPECT_EQ(report.invalidNumber, GetParam().invalidNumber);
    std::vector<OpenStep> steps;
    for (const OpenFailure& f : report.failures) steps.push_back(f.step);
    EXPECT_EQ(steps, GetParam().steps);
    if (!report.failures.empty()) {
        EXPECT_EQ(report.failures[0].code, GetParam().firstCode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Opens, ParseOpenReportTest,
    testing::Values(
        OpenLines{"Opening port '/dev/ttyUSB0'\nParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n", "/dev/ttyUSB0", false,
                  {}, {}},
        OpenLines{"No serial devices were found.\n\nInvalid Port Number provided\n", "", true, {}, {}},
        OpenLines{"Opening port '/dev/ttyUSB0'\nParamMask.BaudSet 0 :: Dcb.BaudRate : 0\n"
                  "SetCommState() failed. Failed to set device to desired configuration.\nGetLastError() = 87\n",
                  "/dev/ttyUSB0", false, {OpenStep::SetState}, 87u},
        OpenLines{"Opening port '\\\\.\\COM9'\n"
                  "Failed to open handle to serial device.\n"
                  "DevicePath = \\\\.\\COM9, GetLastError() = 2\n"
                  "SetupComm() failed. (GetLastError() = 6).\n"
                  "GetCommState() failed. Failed to get current device configuration.\n"
                  "GetLastError() = 6\n"
                  "ParamMask.BaudSet 1 :: Dcb.BaudRate : 57600\n"
                  "SetCommState() failed. Failed to set device to desired configuration.\n"
                  "GetLastError() = 6\n"
                  "SetCommTimeouts failed. (GetLastError() = 6 ).\n"
                  "Failed to get current comm state. (GetLastError() = 6 ).\n",
                  "\\\\.\\COM9", false,
                  {OpenStep::Open, OpenStep::Queues, OpenStep::ReadState, OpenStep::SetState, OpenStep::Timeouts,
                   OpenStep::ReadBack},
                  2u},
        OpenLines{"Opening port '/dev/ttyS0'\nSetupComm() failed. (GetLastError() = 31).\n", "/dev/ttyS0", false,
                  {OpenStep::Queues}, 31u},
        // Whatever else the library says is taken for a failure, never for success.
        OpenLines{"Opening port '/dev/ttyS0'\nsomething new\n", "/dev/ttyS0", false, {OpenStep::Unknown}, {}}));

TEST(ErrorCodeInTest, ReadsTheHexadecimalOrDecimalCode) {
    EXPECT_EQ(ErrorCodeIn("Failed to read from serial device. (GetLastError = 0x48f)"), 0x48fu);
    EXPECT_EQ(ErrorCodeIn("SetCommState() failed.\nGetLastError() = 87"), 87u);
    EXPECT_EQ(ErrorCodeIn("no code here"), std::nullopt);
    EXPECT_EQ(ErrorCodeIn("(GetLastError = 0x)"), std::nullopt);
    EXPECT_EQ(ErrorCodeIn("0x100000000"), std::nullopt);
}

}  // namespace
}  // namespace host
