/*
 * Opens ports by number through OpenPort on the fake platform and checks the device calls, the
 * printed lines, the status and the returned handle. An open first enumerates the present ports
 * into the table, then looks up the number, counted from 1, and then opens and configures the
 * device. A failing device step is printed and the rest still run. A bad number stops before the
 * first device call, and a failed enumeration raises. The fake keeps one journal of calls, from
 * which helpers here drop the entries a test does not compare.
 */
#include "port/open.h"

#include "QEV_SDK_Uart.h"
#include "unit_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

namespace {

using discovery::PortTable;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testsupport::ConsoleWrite;
using testsupport::Entries;
using testsupport::RaisedBy;
using testsupport::UsbAdapter;

const WString kA = QEV_W("/dev/ttyUSB0");
const WString kB = QEV_W("/dev/ttyUSB1");
const char* const kOpeningB = "Opening port '/dev/ttyUSB1'\n";
// What OpenPort prints for the parameters of Fast(): whether the baud rate is marked, and the rate
// from the caller's record.
const char* const kEcho = "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n";

testsupport::State& WithTwoPorts() {
    testsupport::State& os = testsupport::Reset();
    os.interfaces = {UsbAdapter(kA, QEV_W("ttyUSB0")), UsbAdapter(kB, QEV_W("ttyUSB1"))};
    return os;
}

// Marks the baud rate alone, so the other settings should stay as the device reported them.
QEV_UART_PARAMS Fast() {
    QEV_UART_PARAMS params{};
    params.Dcb.BaudRate = 115200;
    params.ParamMask = QEV_UART_PARAMS::BaudSet;
    return params;
}

// The journal without the enumeration's interface-list and property queries.
std::vector<std::string> DeviceJournal() {
    std::vector<std::string> entries;
    for (const std::string& e : testsupport::Current().journal) {
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        if (e.rfind("CM_", 0) != 0) entries.push_back(e);
    }
    return entries;
}

// The platform calls alone: no console writes, no error-code reads, no enumeration.
std::vector<std::string> DeviceCalls() {
    std::vector<std::string> calls;
    for (const std::string& e : DeviceJournal()) {
        if (e.rfind("ConsoleWrite", 0) != 0 && e != "GetLastError()") calls.push_back(e);
    }
    return calls;
}

// The device calls of an open of number 2 in which nothing fails. GetCommState comes twice, before
// the settings are written and again at the end, so entries 2 and 5 read the same and a search by
// text must count its matches.
const std::vector<std::string> kSuccessfulCalls = {
    "CreateFileW(/dev/ttyUSB1, 0xc0000000, 0, null, 3, 0x40000080, null)",
    "SetupComm(port#1, 512, 512)",
    "GetCommState(port#1)",
    "SetCommState(port#1)",
    "SetCommTimeouts(port#1, 10, 0, 0, 0, 0)",
    "GetCommState(port#1)",
};

// Compares the whole block, so a change in a field that no test names shows too.
bool SameBytes(const DCB& a, const DCB& b) { return std::memcmp(&a, &b, sizeof(DCB)) == 0; }

TEST(OpenPort, CallsTheDeviceInOrderWithTheFixedValuesAndPrintsTwoLines) {
    testsupport::State& os = WithTwoPorts();
    PortTable table;
    QEV_UART_PARAMS params = Fast();
    // Copied before the call, because SetCommState replaces the fake's state.
    const DCB reported = os.deviceState;
    std::int32_t status = 7;
    bool statusWrittenEarly = false;
    // Runs at each platform call. The status still has to be 7 there, and the caller's baud rate
    // is spoiled from the first call on: reading the record later would echo and apply 1 instead
    // of 115200.
    os.onCall = [&](const std::string&) {
        statusWrittenEarly = statusWrittenEarly || status != 7;
        params.Dcb.BaudRate = 1;  // the record is read before anything else, and only then
    };

    HANDLE port = port::OpenPort(table, 2, &params, &status);
    // Unhooked at once, because the lambda refers to locals of this test and the fake's state does
    // not end with them.
    os.onCall = nullptr;

    EXPECT_EQ(status, 0);
    EXPECT_FALSE(statusWrittenEarly) << "the status is written only at the end";
    ASSERT_EQ(os.openPorts.size(), 1u);
    EXPECT_EQ(port, os.openPorts[0]) << "the open port is handed over, nothing closed";
    // The echo line is printed between reading the state and writing it back, and no error code is
    // read when nothing fails.
    EXPECT_THAT(DeviceJournal(),
                ElementsAre("ConsoleWriteWide()", kSuccessfulCalls[0], kSuccessfulCalls[1], kSuccessfulCalls[2],
                            "ConsoleWriteNarrow()", kSuccessfulCalls[3], kSuccessfulCalls[4], kSuccessfulCalls[5]));
    ASSERT_EQ(os.console.size(), 2u);
    EXPECT_EQ(os.console[0].writer, ConsoleWrite::Writer::Wide);
    EXPECT_EQ(os.console[1].writer, ConsoleWrite::Writer::Narrow);
    EXPECT_EQ(testsupport::Stdout(), std::string(kOpeningB) + kEcho);

    // The expected state is the reported one with a single field replaced, so a change to another
    // field fails the comparison.
    DCB expected = reported;
    expected.BaudRate = 115200;
    EXPECT_TRUE(SameBytes(os.deviceState, expected)) << "only the marked baud rate was applied";
    EXPECT_EQ(os.timeouts.ReadIntervalTimeout, 10u);
}

// Valid numbers run from 1 to the table's count after this call's enumeration. With two ports, 0
// and 3 are the nearest ones refused. INT_MIN stands for a number from which 1 cannot be
// subtracted without overflow.
TEST(OpenPort, PortNumbersWithoutAnEntryStopBeforeAnyDeviceCall) {
    struct Case {
        std::size_t interfaces;
        std::int32_t number;
        const char* out;
    };
    const Case cases[] = {
        {2, INT_MIN, "\nInvalid Port Number provided\n"},
        {2, -1, "\nInvalid Port Number provided\n"},
        {2, 0, "\nInvalid Port Number provided\n"},
        {2, 3, "\nInvalid Port Number provided\n"},  // count + 1
        {2, INT_MAX, "\nInvalid Port Number provided\n"},
        {0, 1, "No serial devices were found.\n\nInvalid Port Number provided\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        testsupport::State& os = WithTwoPorts();
        // Keeps both interfaces or drops both; with none, the notice of the empty list comes
        // before the refusal.
        os.interfaces.resize(c.interfaces);
        PortTable table;
        const QEV_UART_PARAMS params = Fast();
        std::int32_t status = 7;

        // A refused number gives nullptr and status 1, whereas a failed open gives
        // INVALID_HANDLE_VALUE and status 0. A caller has to tell the two apart.
        EXPECT_EQ(port::OpenPort(table, c.number, &params, &status), nullptr);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(testsupport::Stdout(), c.out);
        EXPECT_TRUE(DeviceCalls().empty()) << "no device call";
        for (const ConsoleWrite& w : os.console) EXPECT_EQ(w.writer, ConsoleWrite::Writer::Wide);
        EXPECT_EQ(table.Count(), c.interfaces) << "the enumeration's entries stay";
    }
}

TEST(OpenPort, AFailedOpenRunsEveryStepAndPrintsEachFailureInOrder) {
    WithTwoPorts();
    // All bits set is INVALID_HANDLE_VALUE, the result of a failed CreateFileW. Only this call is
    // scripted; the later steps get their code 6 from the fake, which refuses the invalid handle.
    testsupport::Inject("CreateFileW", 1, {UINTPTR_MAX, ERROR_ACCESS_DENIED, {}});
    PortTable table;
    const QEV_UART_PARAMS params = Fast();
    std::int32_t status = 7;

    EXPECT_EQ(port::OpenPort(table, 2, &params, &status), INVALID_HANDLE_VALUE);
    // The status is 0 although no port is open, so only the handle tells a caller that the open
    // failed.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::Stdout(),
              "Opening port '/dev/ttyUSB1'\n"
              "Failed to open handle to serial device.\n"
              "DevicePath = /dev/ttyUSB1, GetLastError() = 5\n"
              "SetupComm() failed. (GetLastError() = 6).\n"
              "GetCommState() failed. Failed to get current device configuration.\n"
              "GetLastError() = 6\n"
              "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n"
              "SetCommState() failed. Failed to set device to desired configuration.\n"
              "GetLastError() = 6\n"
              "SetCommTimeouts failed. (GetLastError() = 6 ).\n"
              "Failed to get current comm state. (GetLastError() = 6 ).\n");
    // Where each code is read relative to the lines around it.
    EXPECT_THAT(DeviceJournal(),
                ElementsAre("ConsoleWriteWide()", kSuccessfulCalls[0],  //
                            "GetLastError()", "ConsoleWriteStreamLine()", "ConsoleWriteStreamLine()",  //
                            "SetupComm(invalid, 512, 512)", "GetLastError()", "ConsoleWriteStreamLine()",
                            "GetCommState(invalid)", "GetLastError()", "ConsoleWriteStreamLine()",
                            "ConsoleWriteStreamLine()",  //
                            "ConsoleWriteNarrow()",  //
                            "SetCommState(invalid)", "GetLastError()", "ConsoleWriteStreamLine()",
                            "ConsoleWriteStreamLine()",  //
                            "SetCommTimeouts(invalid, 10, 0, 0, 0, 0)", "GetLastError()", "ConsoleWriteStreamLine()",
                            "GetCommState(invalid)", "GetLastError()", "ConsoleWriteStreamLine()"));
}

TEST(OpenPort, EachFailingStepPrintsItsLinesAndTheCallGoesOn) {
    // One failing call. `occurrence` counts calls of that name from 1: GetCommState 1 is the read
    // before the settings are merged, 2 the read at the end.
    struct Case {
        const char* call;
        int occurrence;
        DWORD code;
        const char* out;
        std::vector<std::string> around;  // the journal from the failing call on
    };
    const Case cases[] = {
        {"SetupComm",
         1,
         31,
         "SetupComm() failed. (GetLastError() = 31).\n"
         "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n",
         {kSuccessfulCalls[1], "GetLastError()", "ConsoleWriteStreamLine()", kSuccessfulCalls[2]}},
        {"GetCommState",
         1,
         1167,
         "GetCommState() failed. Failed to get current device configuration.\n"
         "GetLastError() = 1167\n"
         "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n",
         {kSuccessfulCalls[2], "GetLastError()", "ConsoleWriteStreamLine()", "ConsoleWriteStreamLine()",
          "ConsoleWriteNarrow()"}},
        {"SetCommState",
         1,
         87,
         "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n"
         "SetCommState() failed. Failed to set device to desired configuration.\n"
         "GetLastError() = 87\n",
         {kSuccessfulCalls[3], "GetLastError()", "ConsoleWriteStreamLine()", "ConsoleWriteStreamLine()",
          kSuccessfulCalls[4]}},
        {"SetCommTimeouts",
         1,
         1450,
         "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n"
         "SetCommTimeouts failed. (GetLastError() = 1450 ).\n",
         {kSuccessfulCalls[4], "GetLastError()", "ConsoleWriteStreamLine()", kSuccessfulCalls[5]}},
        {"GetCommState",
         2,
         22,
         "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n"
         "Failed to get current comm state. (GetLastError() = 22 ).\n",
         {kSuccessfulCalls[5], "GetLastError()", "ConsoleWriteStreamLine()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
        testsupport::State& os = WithTwoPorts();
        // Result 0 is FALSE for these calls, and the code becomes the last error that the printed
        // line must name.
        testsupport::Inject(c.call, c.occurrence, {0, c.code, {}});
        PortTable table;
        const QEV_UART_PARAMS params = Fast();
        std::int32_t status = 7;

        HANDLE port = port::OpenPort(table, 2, &params, &status);

        EXPECT_EQ(status, 0);
        ASSERT_EQ(os.openPorts.size(), 1u);
        EXPECT_EQ(port, os.openPorts[0]) << "the open handle is returned, nothing undone";
        EXPECT_EQ(testsupport::Stdout(), kOpeningB + std::string(c.out));
        // A scripted failure is journaled like a call that works, so the list equals that of a
        // successful open.
        EXPECT_EQ(DeviceCalls(), kSuccessfulCalls) << "no step is skipped";

        const std::vector<std::string> journal = DeviceJournal();
        // Counts the entries equal to the failing call, so that the search stops at the right one.
        // For GetCommState 2 the first match brings `seen` to 1 and the search goes on; the second
        // brings it to 2 and ends it.
        int seen = 0;
        auto at = journal.begin();
        while (at != journal.end() && (*at != c.around.front() || ++seen < c.occurrence)) ++at;
        // Guards the range built below, which would run past the journal's end if the call was not
        // found or too few entries follow it.
        ASSERT_GE(journal.end() - at, static_cast<std::ptrdiff_t>(c.around.size()));
        EXPECT_THAT(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(c.around.size())),
                    ElementsAreArray(c.around));
    }
}

// A console write that changes the thread's last error, as a runtime's may, changes no code
// that a failure line names.
TEST(OpenPort, FailureLinesNameTheFailuresCodeWhateverTheConsoleWritesLeave) {
    testsupport::State& os = WithTwoPorts();
    // Each step gets a code of its own, none of them 6, so a line that names another step's code
    // or the hook's value is told apart.
    testsupport::Inject("CreateFileW", 1, {UINTPTR_MAX, ERROR_ACCESS_DENIED, {}});
    testsupport::Inject("SetupComm", 1, {0, 31, {}});
    testsupport::Inject("GetCommState", 1, {0, 1167, {}});
    testsupport::Inject("SetCommState", 1, {0, 87, {}});
    testsupport::Inject("SetCommTimeouts", 1, {0, 1450, {}});
    testsupport::Inject("GetCommState", 2, {0, 22, {}});
    // Each console write leaves code 6 behind. A code read only after its first line was written
    // would therefore print as 6, which matters most for failures that take two lines.
    os.onCall = [&os](const std::string& entry) {
        if (entry.rfind("ConsoleWrite", 0) == 0) os.lastError = ERROR_INVALID_HANDLE;
    };
    PortTable table;
    const QEV_UART_PARAMS params = Fast();
    std::int32_t status = 7;

    EXPECT_EQ(port::OpenPort(table, 2, &params, &status), INVALID_HANDLE_VALUE);
    EXPECT_EQ(testsupport::Stdout(),
              "Opening port '/dev/ttyUSB1'\n"
              "Failed to open handle to serial device.\n"
              "DevicePath = /dev/ttyUSB1, GetLastError() = 5\n"
              "SetupComm() failed. (GetLastError() = 31).\n"
              "GetCommState() failed. Failed to get current device configuration.\n"
              "GetLastError() = 1167\n"
              "ParamMask.BaudSet 1 :: Dcb.BaudRate : 115200\n"
              "SetCommState() failed. Failed to set device to desired configuration.\n"
              "GetLastError() = 87\n"
              "SetCommTimeouts failed. (GetLastError() = 1450 ).\n"
              "Failed to get current comm state. (GetLastError() = 22 ).\n");
}

// Leaves a pattern where the next call's locals will lie, so that a block the call never
// gives a content of its own shows it.
[[gnu::noinline]] void DirtyStack() {
    // volatile keeps the writes, which nothing reads, from being optimized away, and noinline on
    // the function gives the area a stack frame of its own.
    volatile unsigned char area[16384];
    for (auto& b : area) b = 0xA5;
}

TEST(OpenPort, AFailedStateReadMergesIntoAZeroedBlock) {
    testsupport::State& os = WithTwoPorts();
    testsupport::Inject("GetCommState", 1, {0, 1167, {}});
    PortTable table;
    QEV_UART_PARAMS params = Fast();
    // A second marked setting, so the merge is checked for more than the baud rate.
    params.Dcb.ByteSize = 7;
    params.ParamMask |= QEV_UART_PARAMS::ByteSizeSet;
    std::int32_t status = 7;

    // Must come directly before the open, since another call in between could overwrite the
    // pattern.
    DirtyStack();
    port::OpenPort(table, 2, &params, &status);

    // Apart from the length and the two marked settings the block must be zero; a byte of 0xA5
    // left in it fails the comparison.
    DCB expected{};
    expected.DCBlength = sizeof(DCB);
    expected.BaudRate = 115200;
    expected.ByteSize = 7;
    EXPECT_TRUE(SameBytes(os.deviceState, expected)) << "SetCommState got the marked settings over a zeroed block";
}

TEST(OpenPort, MaskZeroWritesTheStateBackAsRead) {
    testsupport::State& os = WithTwoPorts();
    os.deviceState.Parity = 2;
    os.deviceState.fRtsControl = 2;
    os.deviceState.XonLim = 77;
    const DCB before = os.deviceState;
    QEV_UART_PARAMS params;
    // Fills the settings with a value that shows: an unmarked field copied by mistake would change
    // the state. The baud rate becomes 0xFFFFFFFF, which the echo prints as -1. The mask has to be
    // cleared after this, as it lies in the same record.
    std::memset(&params, 0xFF, sizeof params);
    params.Dcb.DCBlength = 0;  // nothing looks at it
    params.ParamMask = 0;
    PortTable table;
    std::int32_t status = 7;

    port::OpenPort(table, 1, &params, &status);

    // Entry 3 is the write of the state. It is made even though no setting is marked.
    EXPECT_EQ(DeviceCalls()[3], "SetCommState(port#1)");
    EXPECT_TRUE(SameBytes(os.deviceState, before)) << "the state went back byte for byte as it was read";
    EXPECT_EQ(testsupport::Stdout(), "Opening port '/dev/ttyUSB0'\nParamMask.BaudSet 0 :: Dcb.BaudRate : -1\n");
    EXPECT_EQ(status, 0);
}

TEST(OpenPort, AnEnumerationRaiseLeavesTheStatusAndOpensNothing) {
    struct Case {
        const char* name;
        // Runs after WithTwoPorts(), which resets the fake and puts in place the second interface
        // that one of the cases changes.
        std::function<void(testsupport::State&)> arrange;
        WString message;
        std::vector<WString> entries;
    };
    // Two paths of 12 units, a zero after each and one for the list: 12 + 1 + 12 + 1 + 1 = 27.
    const WString listLength = testsupport::Wide(std::to_string(kA.size() + 1 + kB.size() + 1 + 1));
    const Case cases[] = {
        {"size query",
         [](testsupport::State&) {
             testsupport::Inject("CM_Get_Device_Interface_List_SizeW", 1, {CR_FAILURE, 0, {}});
         },
         QEV_W("Failed to get size of device interface list. (length = 0, cr = 0x13)"),
         {}},
        {"list query",
         [](testsupport::State&) {
             testsupport::Inject("CM_Get_Device_Interface_ListW", 1, {CR_INVALID_DATA, 0, {}});
         },
         QEV_W("Failed to get device interface list. (length = ") + listLength + QEV_W(", cr = 0x1f)"),
         {}},
        {"container id of the second interface",
         [](testsupport::State& os) { os.interfaces[1].containerId.reset(); },
         QEV_W("Failed to get containerId. (cr = 0x25, DeviceInterface = /dev/ttyUSB1)"),
         {kA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::State& os = WithTwoPorts();
        c.arrange(os);
        PortTable table;
        const QEV_UART_PARAMS params = Fast();
        std::int32_t status = 7;

        // Number 1 is a valid choice, and in the last case its path is already in the table. Still
        // nothing is opened, because the enumeration has to finish before the number is used.
        EXPECT_EQ(RaisedBy([&] { port::OpenPort(table, 1, &params, &status); }), c.message);
        // The status keeps its old value, so after an exception it says nothing about the call.
        // The listing differs here: it writes 1 before an unreadable container's exception leaves
        // it.
        EXPECT_EQ(status, 7);
        EXPECT_TRUE(DeviceJournal().empty()) << "nothing printed, nothing opened";
        EXPECT_EQ(Entries(table), c.entries) << "entries appended before the raise stay";
    }
}

// A port number is a position in the growing table, not a name for a device. Two ports give
// numbers 1 and 2 at the first open and 1 to 4 at the second, where 1 and 3 are the same path.
TEST(OpenPort, EveryOpenAppendsThePresentPathsAgain) {
    testsupport::State& os = WithTwoPorts();
    PortTable table;
    const QEV_UART_PARAMS params = Fast();
    std::int32_t status = 7;

    port::OpenPort(table, 2, &params, &status);
    EXPECT_THAT(Entries(table), ElementsAre(kA, kB));
    EXPECT_EQ(DeviceCalls()[0], "CreateFileW(/dev/ttyUSB1, 0xc0000000, 0, null, 3, 0x40000080, null)");

    // Emptied so that the first device call found below belongs to the second open.
    os.journal.clear();
    // The table holds two entries before this call. Number 3 is valid only because the call's own
    // enumeration appends two more before the number is looked up.
    port::OpenPort(table, 3, &params, &status);
    EXPECT_THAT(Entries(table), ElementsAre(kA, kB, kA, kB));
    EXPECT_EQ(DeviceCalls()[0], "CreateFileW(/dev/ttyUSB0, 0xc0000000, 0, null, 3, 0x40000080, null)")
        << "number 3 is the first path again";

    // Gone from the system, still in the table: the number selects the old path, whose open fails.
    os.interfaces.clear();
    os.console.clear();
    status = 7;
    // Number 4 is the last of the four entries, ttyUSB1. The empty list adds nothing and does not
    // stop the open, so the fake is asked for a path it no longer has and answers with code 2.
    EXPECT_EQ(port::OpenPort(table, 4, &params, &status), INVALID_HANDLE_VALUE);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(table.Count(), 4u);
    EXPECT_THAT(testsupport::Stdout(), testing::StartsWith("No serial devices were found.\n"
                                                           "Opening port '/dev/ttyUSB1'\n"
                                                           "Failed to open handle to serial device.\n"
                                                           "DevicePath = /dev/ttyUSB1, GetLastError() = 2\n"));
}

// The handles a failed Open gives back, and others that name no port, reach the system as they are.
TEST(CloseExport, HandlesOfNoPortAreRefusedWithStatusZero) {
    testsupport::State& os = testsupport::Reset();
    for (const testsupport::NamedHandle& h : testsupport::HandlesOfNoPort()) {
        SCOPED_TRACE(h.name);
        std::int32_t status = 7;
        // The event is the one handle here that is open, so its close succeeds and the others are
        // refused. The status is 0 either way; only the return value tells them apart.
        const bool isEvent = h.name == "event";
        const std::int32_t closed = QEV_UART_Close(h.handle, &status);
        EXPECT_EQ(closed != 0, isEvent) << "only the event is a handle the system can close";
        EXPECT_EQ(status, 0);
    }
    // The event was really closed, not merely reported as closed.
    EXPECT_TRUE(os.openEvents.empty());
    EXPECT_EQ(testsupport::CallNames(), std::vector<std::string>(5, "CloseHandle")) << "one close each, nothing else";
}

}  // namespace
