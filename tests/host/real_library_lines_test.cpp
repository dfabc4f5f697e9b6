// qev-uart's reading of the library's lines, fed with what the library itself prints over the
// scriptable platform: a message changed in the library shows here, not only end to end.
#include "QEV_SDK_Uart.h"
#include "core/failure_words.h"
#include "core/library_lines.h"
#include "core/port_names.h"
#include "core/unicode.h"
#include "discovery/listing_report.h"
#include "discovery/port_table.h"
#include "fake_platform/fake_platform.h"
#include "port/open.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {
namespace {

// Builds one interface for the scriptable platform. An empty optional leaves the property out
// altogether, which is not the same as an empty name or a zero byte.
testsupport::Interface Port(const WString& path, std::optional<WString> name, bool systemContainer,
                            std::optional<BYTE> restricted) {
    return {path, name ? std::optional(testsupport::StringProperty(*name)) : std::nullopt,
            testsupport::GuidProperty(systemContainer ? testsupport::kSystemContainer : testsupport::kOtherContainer),
            restricted ? std::optional(testsupport::BooleanProperty(*restricted)) : std::nullopt};
}

// Two adapters; the port that the tests open is the second.
testsupport::State& WithTwoAdapters() {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {Port(QEV_W("/dev/ttyUSB0"), QEV_W("ttyUSB0"), false, 0),
                     Port(QEV_W("/dev/ttyUSB1"), QEV_W("ttyUSB1"), false, 0)};
    return os;
}

// What one open printed, and the handle it gave.
struct Opened {
    std::string lines;
    HANDLE handle;
};

// Each qev-uart command is a process of its own, which starts with an empty port table: a
// table a scenario.
Opened Open(std::int32_t number, discovery::PortTable&& table = {}) {
    // Cleared first, so that the text returned below is what this open printed and nothing from
    // before.
    testsupport::Current().console.clear();
    QEV_UART_PARAMS params{};
    params.Dcb.BaudRate = 115200;
    // Marks the baud rate as the one setting given; the rest of the structure stays zero.
    params.ParamMask = QEV_UART_PARAMS::BaudSet;
    std::int32_t status = 1;
    const HANDLE handle = port::OpenPort(table, number, &params, &status);
    return {testsupport::Stdout(), handle};
}

// The caller keeps the table that the listing worked on, and can then open a port by a number from
// the same listing.
std::string Listed(discovery::PortTable& table) {
    testsupport::Current().console.clear();
    std::int32_t status = 1;
    discovery::ListSerialPorts(table, &status);
    return testsupport::Stdout();
}

std::string Listed() {
    discovery::PortTable table;
    return Listed(table);
}

// One failure put into an open of port 2, with what must be read from the lines printed. `steps`
// and `codes` run in parallel: the code at an index belongs to the step at that index.
struct FailedOpen {
    const char* call;
    // Which call of that function fails, counted from 1. GetCommState is called twice in an open:
    // failing the first gives ReadState, failing the second gives ReadBack.
    int occurrence;
    std::uint64_t result;  // what the failing call returns
    DWORD code;
    std::vector<OpenStep> steps;  // what qev-uart reads of the lines
    std::vector<std::optional<std::uint32_t>> codes;
    const char* words;  // and what it tells the user of the first failure
};

// All bits set, the value of INVALID_HANDLE_VALUE: CreateFileW reports failure with it, while the
// other calls in the table do so with 0.
const std::uint64_t kNoHandle = UINTPTR_MAX;
// A failed CreateFileW does not end the open: each later step fails as well, with code 6 in the
// rows below. The order here is the order of the lines.
const std::vector<OpenStep> kEveryStep = {OpenStep::Open,     OpenStep::Queues,   OpenStep::ReadState,
                                          OpenStep::SetState, OpenStep::Timeouts, OpenStep::ReadBack};

TEST(RealOpenLines, EachFailedStepIsReadWithItsCode) {
    const FailedOpen rows[] = {
        {"CreateFileW", 1, kNoHandle, 5, kEveryStep, {5u, 6u, 6u, 6u, 6u, 6u}, "port 2 is in use by another program"},
        {"CreateFileW",
         1,
         kNoHandle,
         2,
         kEveryStep,
         {2u, 6u, 6u, 6u, 6u, 6u},
         "port 2 is gone: its device was unplugged or switched off"},
        {"SetupComm", 1, 0, 31, {OpenStep::Queues}, {31u}, "port 2 refused its buffer sizes: the device failed"},
        {"GetCommState",
         1,
         0,
         1167,
         {OpenStep::ReadState},
         {1167u},
         "the settings of port 2 could not be read: the device was disconnected"},
        {"SetCommState", 1, 0, 87, {OpenStep::SetState}, {87u}, "port 2 refused the settings asked for"},
        {"SetCommTimeouts",
         1,
         0,
         1450,
         {OpenStep::Timeouts},
         {1450u},
         "port 2 refused its time-outs: the system gave error 1450"},
        {"GetCommState",
         2,
         0,
         22,
         {OpenStep::ReadBack},
         {22u},
         "the settings of port 2 could not be read back: the system gave error 22"},
    };
    for (const FailedOpen& row : rows) {
        SCOPED_TRACE(std::string(row.call) + " #" + std::to_string(row.occurrence) + " fails with " +
                     std::to_string(row.code));
        // Each row starts from a newly set up platform, and the failure has to be injected after
        // that and before the open.
        WithTwoAdapters();
        testsupport::Inject(row.call, row.occurrence, {row.result, row.code, {}});
        const Opened opened = Open(2);
        SCOPED_TRACE(opened.lines);

        const OpenReport report = ParseOpenReport(opened.lines);
        // The path is expected in every row, even where CreateFileW failed: the report names the
        // port whether or not it could be opened.
        EXPECT_EQ(report.path, "/dev/ttyUSB1");
        std::vector<OpenStep> steps;
        std::vector<std::optional<std::uint32_t>> codes;
        for (const OpenFailure& failure : report.failures) {
            steps.push_back(failure.step);
            codes.push_back(failure.code);
        }
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(codes, row.codes);
        // front() on an empty vector is undefined, so the row must stop here if no failure was
        // read.
        ASSERT_FALSE(report.failures.empty());
        // The user is told of the first failure only. After a failed CreateFileW that is code 5 or
        // 2, not the 6s that follow from it.
        EXPECT_EQ(OpenFailureWords("port 2", report.failures.front(), AccessRefusal::InUse), row.words);
    }
}

TEST(RealOpenLines, AGoodOpenAndANumberWithoutAPortReportNoFailure) {
    WithTwoAdapters();
    const Opened good = Open(2);
    // Both values are ruled out because they mean different things: null is what a number without
    // a port gives, as checked below, and INVALID_HANDLE_VALUE is a failed CreateFileW.
    ASSERT_NE(good.handle, nullptr);
    ASSERT_NE(good.handle, INVALID_HANDLE_VALUE);
    const OpenReport report = ParseOpenReport(good.lines);
    EXPECT_EQ(report.path, "/dev/ttyUSB1") << good.lines;
    EXPECT_TRUE(report.failures.empty()) << good.lines;

    // The library opens nothing, which is how qev-uart tells these apart from a failed step.
    // Whatever else the library says is taken for a failure, never for success.
    const OpenReport more = ParseOpenReport(good.lines + "something new\n");
    ASSERT_EQ(more.failures.size(), 1u);
    EXPECT_EQ(more.failures[0].step, OpenStep::Unknown);
    EXPECT_EQ(more.failures[0].line, "something new");

    // With two adapters the numbers are 1 and 2, so these are just below, just above and negative.
    // Each must give a null handle, no path and no failure.
    for (const std::int32_t number : {0, 3, -1}) {
        WithTwoAdapters();
        const Opened none = Open(number);
        EXPECT_EQ(none.handle, nullptr);
        const OpenReport nothing = ParseOpenReport(none.lines);
        EXPECT_EQ(nothing.path, "") << none.lines;
        EXPECT_TRUE(nothing.failures.empty()) << none.lines;
    }
}

struct Expected {
    std::string path;
    std::string name;
    bool inSystemContainer;
    bool restricted;
    bool uwpAccessible;
};

// A wrong count returns from this helper before anything is indexed, but not from the test that
// called it.
void ExpectPorts(const std::vector<ListedPort>& ports, const std::vector<Expected>& expected) {
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i].path);
        EXPECT_EQ(ports[i].path, expected[i].path);
        EXPECT_EQ(ports[i].name, expected[i].name);
        EXPECT_EQ(ports[i].inSystemContainer, expected[i].inSystemContainer);
        EXPECT_EQ(ports[i].restricted, expected[i].restricted);
        EXPECT_EQ(ports[i].uwpAccessible, expected[i].uwpAccessible);
    }
}

const std::vector<Expected> kFourPorts = {
    {"/dev/ttyS4", "ttyS4", true, false, true},
    {"/dev/ttyUSB0", "", false, false, true},
    {"/dev/ttyUSB1", "ttyUSB1", false, true, true},
    {"/dev/\xc3\xa9", "\xc3\xa9", true, true, false},
};

// Covers a restricted byte of 0, one of 0xFF, which counts as true, and one left out, besides a
// port without a name.
testsupport::State& WithFourPorts() {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {Port(QEV_W("/dev/ttyS4"), QEV_W("ttyS4"), true, 0),
                     Port(QEV_W("/dev/ttyUSB0"), std::nullopt, false, 0),
                     Port(QEV_W("/dev/ttyUSB1"), QEV_W("ttyUSB1"), false, 0xFF),
                     Port(QEV_W("/dev/\u00e9"), QEV_W("\u00e9"), true, std::nullopt)};
    return os;
}

TEST(RealListing, ReadsEachBlockAndNumbersThePortsAsTheLibraryDoes) {
    WithFourPorts();
    const std::string text = Listed();
    const std::vector<ListedPort> ports = ParseListing(text);
    ExpectPorts(ports, kFourPorts);
    // Joining the blocks must give back the whole text, so no character may be lost between two
    // blocks or after the last.
    std::string blocks;
    for (const ListedPort& port : ports) blocks += port.block;
    EXPECT_EQ(blocks, text) << "list -v reprints the library's blocks as they were";

    // As a Windows runtime may hand them over, and a block cut short is none.
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ExpectPorts(ParseListing(crlf), kFourPorts);
    const std::string& last = ports.back().block;
    // The last block starts at text.size() - last.size(), since the blocks make up the whole text.
    // Adding the offset of "    Restricted" within it cuts the text just before that line, so the
    // last port lacks its final lines and only the first three are expected.
    const std::string cut = text.substr(0, text.size() - last.size() + last.find("    Restricted"));
    ExpectPorts(ParseListing(cut), {kFourPorts.begin(), kFourPorts.end() - 1});

    // PORT given by name or path: qev-uart reads the listing, then opens the number it found
    // there, which must name the same port.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // The second port has no name, so it is looked up by its path; the others go by name.
        const std::string& given = ports[i].name.empty() ? ports[i].path : ports[i].name;
        discovery::PortTable table;
        const std::optional<std::int32_t> number = FindListedPort(ParseListing(Listed(table)), given, false);
        ASSERT_EQ(number, static_cast<std::int32_t>(i + 1)) << given;
        // Hands over the table just listed, so the number is looked up in the listing it came from
        // and not in an empty table.
        EXPECT_EQ(ParseOpenReport(Open(*number, std::move(table)).lines).path, ports[i].path);
    }
}

TEST(RealListing, LinesOutsideTheBlocksAreNoPort) {
    testsupport::Reset();
    EXPECT_TRUE(ParseListing(Listed()).empty()) << "no port present";

    // Both queries fail and report no length.
    WithFourPorts();
    testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {0x13, 0, ULONG{0}});
    std::string text = Listed();
    EXPECT_TRUE(ParseListing(text).empty()) << text;

    // The list query fails after filling the buffer: the blocks still come, after its lines.
    testsupport::State& os = WithFourPorts();
    // Builds the list as the system lays it out: each path ends with a null character and one more
    // null closes the list.
    WString leftovers;
    for (const testsupport::Interface& i : os.interfaces) leftovers += i.path + QEV_W('\0');
    os.listLeftovers = leftovers + QEV_W('\0');
    testsupport::Inject("CM_Get_Device_Interface_ListW", 1, {0x1f, 0, {}});
    text = Listed();
    // The library's message must come first, which makes the parser skip lines before the first
    // block and still find all four ports.
    ASSERT_EQ(text.rfind("Failed to get device interface list.", 0), 0u) << text;
    ExpectPorts(ParseListing(text), kFourPorts);
}

// What the library raises, in words of no system.
TEST(RealRaises, AreSaidInWordsOfNoSystem) {
    struct Raise {
        const char* call;
        // Whether to read or to write. The call's name does not tell, as GetOverlappedResult
        // stands in the table for both.
        bool read;
        DWORD code;
        const char* words;
    };
    // A lost device gives the same words whether reading or writing. ERROR_GEN_FAILURE is instead
    // preceded by which of the two failed.
    const Raise raises[] = {
        {"ReadFile", true, kDeviceNotConnected, "the device was disconnected"},
        {"GetOverlappedResult", true, kDeviceNotConnected, "the device was disconnected"},
        {"WriteFile", false, kDeviceNotConnected, "the device was disconnected"},
        {"GetOverlappedResult", false, kDeviceNotConnected, "the device was disconnected"},
        {"WriteFile", false, ERROR_GEN_FAILURE, "writing to the port failed: the device failed"},
        {"ReadFile", true, ERROR_GEN_FAILURE, "reading from the port failed: the device failed"},
    };
    for (const Raise& raise : raises) {
        SCOPED_TRACE(std::string(raise.call) + (raise.read ? " in a read, " : " in a write, ") +
                     std::to_string(raise.code));
        WithTwoAdapters();
        // Opened before the failure is injected, so that it strikes the read or write and not the
        // open.
        const HANDLE port = Open(1).handle;
        testsupport::Inject(raise.call, 1, {0, raise.code, {}});
        std::string message;
        try {
            std::int32_t status = 1;
            std::vector<unsigned char> bytes;
            if (raise.read) {
                QEV_UART_Read(port, &bytes);
            } else {
                QEV_UART_Write(port, QEV_W("hi"), 2, &status);
            }
        } catch (const wexception& e) {
            // The exception carries wide text, while LibraryErrorWords is given UTF-8.
            message = Utf16ToUtf8(e.what());
        }
        // The message stays empty if the call returned normally, so this catches a failure that
        // was not raised.
        ASSERT_FALSE(message.empty()) << "nothing raised";
        EXPECT_EQ(LibraryErrorWords(message), raise.words);
    }
}

}  // namespace
}  // namespace host
