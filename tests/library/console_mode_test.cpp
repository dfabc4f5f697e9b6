// The console-mode step of reading and writing on the real backend: it passes on a terminal
// and refuses redirected streams before any port I/O.
#include "library_fixture.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testsupport::ChildConsole;
using testsupport::ReportRaise;
using testsupport::RunChild;

// The two bytes put in beforehand show whether a failed read touches the caller's vector: "kept 2"
// means its size is unchanged. The invalid handle makes the port step fail too, so the message
// tells which step was reached.
void ReadInvalid() {
    std::vector<unsigned char> bytes{1, 2};
    ReportRaise([&] { QEV_UART_Read(INVALID_HANDLE_VALUE, &bytes); });
    std::printf("kept %zu\n", bytes.size());
}

// The 7 is a marker: printed again after the raise, it shows that the failed write left the status
// alone.
void WriteInvalid() {
    std::int32_t status = 7;
    ReportRaise([&] { QEV_UART_Write(INVALID_HANDLE_VALUE, u"x", 1, &status); });
    std::printf("status %d\n", status);
}

// The read fails on stdout and the write on stdin, so each needs its own expected message.
TEST(ConsoleMode, RedirectedStreamsAreRefusedBeforeAnyPortIo) {
    const auto read = RunChild(ChildConsole::Redirected, [] {
        ReadInvalid();
        return 0;
    });
    EXPECT_EQ(read.output, "raised: Failed to set console mode for stdout. GetLastError() = 0x6\nkept 2\n");
    const auto write = RunChild(ChildConsole::Redirected, [] {
        WriteInvalid();
        return 0;
    });
    EXPECT_EQ(write.output, "raised: Failed to set console mode for stdin. (GetLastError() = 0x6)\nstatus 7\n");
}

// The same calls now fail with the port's own message, which proves that the console step passed.
TEST(ConsoleMode, OnATerminalTheCallReachesThePort) {
    const auto read = RunChild(ChildConsole::Terminal, [] {
        ReadInvalid();
        return 0;
    });
    EXPECT_THAT(testsupport::WithoutCarriageReturns(read.output),
                HasSubstr("raised: Failed to read from serial device. (GetLastError = 0x6)\nkept 2\n"));
    const auto write = RunChild(ChildConsole::Terminal, [] {
        WriteInvalid();
        return 0;
    });
    EXPECT_THAT(testsupport::WithoutCarriageReturns(write.output),
                HasSubstr("raised: Write to serial device failed. (GetLastError() = 0x6)\nstatus 7\n"));
}

}  // namespace
