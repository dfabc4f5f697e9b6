// A host that runs with a standard stream closed leaves descriptor 0 or 1 free. Nothing the
// library opens may take it: the console step would then set the serial line's modes, and
// the library's own lines would go out on the line as data.
#include "library_fixture.h"

#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using namespace testsupport;

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        char hex[8];
        std::snprintf(hex, sizeof hex, b < 0x20 || b >= 0x7f ? "\\x%02x" : "%c", b);
        out += hex;
    }
    return out;
}

// With standard input closed, the write's console step fails as on a host without a console,
// and the line keeps its binary settings: the bytes that a console's processed input would
// take as signals (0x03, 0x1a, 0x1c) arrive with all that came before them.
TEST(ClosedStandardStream, InputClosedTheWriteRaisesAndTheLineStaysBinary) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        ::close(0);
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        const HANDLE port = QEV_UART_Open(1, &params, &status);
        std::printf("write: %s\n", Raised([&] { QEV_UART_Write(port, u"w", 1, &status); }).c_str());
        std::printf("the peer got '%s'\n", Escaped(one.device.receive(1, 300)).c_str());
        one.device.send(
            "A\x03"
            "B\x1a"
            "C\x1c"
            "D\x7f"
            "E");
        std::vector<unsigned char> bytes;
        QEV_UART_Read(port, &bytes);
        std::printf("read '%s'\n", Escaped(std::string(bytes.begin(), bytes.end())).c_str());
        QEV_UART_Close(port, &status);
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                testing::HasSubstr("write: raised: Failed to set console mode for stdin. (GetLastError() = 0x6)\n"
                                   "the peer got ''\nread 'A\\x03B\\x1aC\\x1cD\\x7fE'\n"));
}

// With standard output closed, the library's lines go nowhere (not out on the line), the
// read's console step fails, and a later write's newline leaves as it was given.
TEST(ClosedStandardStream, OutputClosedNothingOfTheConsoleReachesTheLine) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        const int report = ::dup(1);
        if (report < 0) return 11;
        std::fflush(stdout);
        ::close(1);
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        const HANDLE port = QEV_UART_Open(1, &params, &status);
        QEV_UART_Open(2, &params, &status);  // the same port again, refused: its failure lines
        ::dprintf(report, "the peer got '%s'\n", Escaped(one.device.receive(200, 300)).c_str());
        one.device.send("r");
        std::vector<unsigned char> bytes;
        ::dprintf(report, "read: %s\n", Raised([&] { QEV_UART_Read(port, &bytes); }).c_str());
        QEV_UART_Write(port, u"a\nb", 3, &status);
        ::dprintf(report, "the peer got '%s'\n", Escaped(one.device.receive(4, 300)).c_str());
        QEV_UART_Close(port, &status);
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                testing::HasSubstr("the peer got ''\n"
                                   "read: raised: Failed to set console mode for stdout. GetLastError() = 0x6\n"
                                   "the peer got 'a\\x0ab'\n"));
}

// With standard output closed, another thread of the host goes on printing to it while Open
// runs: not for a moment may the port have its number.
TEST(ClosedStandardStream, OutputClosedAnotherThreadsPrintingNeverReachesTheLine) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        const int report = ::dup(1);
        if (report < 0) return 11;
        std::fflush(stdout);
        ::close(1);
        std::atomic<bool> stop{false};
        std::thread printer([&] {
            while (!stop) {
                if (::write(1, "X", 1) < 0) std::this_thread::yield();
            }
        });
        constexpr int kOpens = 300;
        int opened = 0;
        for (int i = 0; i < kOpens; ++i) {
            QEV_UART_PARAMS params{};
            std::int32_t status = 9;
            const HANDLE port = QEV_UART_Open(1, &params, &status);
            if (port == nullptr || port == INVALID_HANDLE_VALUE) continue;
            ++opened;
            QEV_UART_Close(port, &status);
        }
        stop = true;
        printer.join();
        ::dprintf(report, "opened %d of %d; the peer got %zu bytes\n", opened, kOpens,
                  one.device.receive(1 << 20, 300).size());
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(WithoutCarriageReturns(run.output), testing::HasSubstr("opened 300 of 300; the peer got 0 bytes\n"));
}

}  // namespace
