// The four console writers on the process's real stdout: every line whole and in order
// whatever orientation the host gave the stream, an orientation never fixed by the library,
// and a flush only where a stream line ends.
#include "platform/api.h"
#include "posix/child_process.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

using testsupport::ChildConsole;
using testsupport::RunChild;

void AllFourWriters() {
    platform::ConsoleWriteWide(u"wide \u00e9\n");
    platform::ConsoleWriteWideChecked(u"checked\n    PortName: ttyUSB0\n");
    platform::ConsoleWriteNarrow("narrow 115200\n");
    platform::ConsoleWriteStreamLine(u"first half\nsecond half 1450");
}

constexpr const char* kWritten =
    "wide \xc3\xa9\nchecked\n    PortName: ttyUSB0\nnarrow 115200\nfirst half\nsecond half 1450\n";

// A forked test child inherits a stdout that the test runner's own output made narrow: it
// starts from the stream reopened, with no orientation yet.
bool FreshStdout() { return std::freopen(nullptr, "w", stdout) != nullptr && std::fwide(stdout, 0) == 0; }

struct Host {
    const char* name;
    std::function<void()> before;  // what the host prints first, fixing the orientation or not
    std::function<void()> after;
    const char* first;
};

const Host kHosts[] = {
    {"std::wcout", [] { std::wcout << L"host" << std::endl; }, [] { std::wcout << L"host again" << std::endl; },
     "host\n"},
    {"fwide(stdout, 1)", [] { std::fwide(stdout, 1); }, [] { std::fputws(L"host again\n", stdout); }, ""},
    {"printf", [] { std::printf("host\n"); }, [] { std::printf("host again\n"); }, "host\n"},
    // Nothing fixes the orientation before or during the library's lines: the host can still
    // take the stream wide afterwards.
    {"nothing before, std::wcout after", [] {},
     [] {
         if (std::fwide(stdout, 0) != 0) std::printf("fixed by the library\n");
         std::wcout << L"host again" << std::endl;
     },
     ""},
};

TEST(ConsoleWriters, EveryLineArrivesWholeAndInOrderWhateverTheStreamsOrientation) {
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.name);
        const auto run = RunChild(ChildConsole::Redirected, [&] {
            if (!FreshStdout()) return 10;
            std::setlocale(LC_ALL, "C.UTF-8");
            host.before();
            AllFourWriters();
            host.after();
            std::fflush(stdout);
            return 0;
        });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, std::string(host.first) + kWritten + "host again\n");
    }
}

// Standard output is a pipe the child reads itself: whether text has left the stream's
// buffer shows on the pipe.
std::string Pending(int pipe) {
    std::string got;
    pollfd p{pipe, POLLIN, 0};
    char buffer[256];
    while (::poll(&p, 1, 0) == 1) {
        const ssize_t n = ::read(pipe, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(ConsoleWriters, OnlyAStreamLineFlushesAndItFlushesWhatCameBefore) {
    const struct {
        const char* name;
        int orientation;
    } streams[] = {{"narrow", -1}, {"wide", 1}};
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        const auto run = RunChild(ChildConsole::Redirected, [&] {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0 || ::dup2(fds[1], STDOUT_FILENO) < 0 || !FreshStdout()) return 10;
            std::setvbuf(stdout, nullptr, _IOFBF, 4096);
            std::fwide(stdout, stream.orientation);
            platform::ConsoleWriteWide(u"wide\n");
            platform::ConsoleWriteWideChecked(u"checked\n");
            platform::ConsoleWriteNarrow("narrow\n");
            if (!Pending(fds[0]).empty()) return 11;
            platform::ConsoleWriteStreamLine(u"stream");
            const std::string flushed = Pending(fds[0]);
            if (flushed != "wide\nchecked\nnarrow\nstream\n") {
                std::fprintf(stderr, "flushed: %s", flushed.c_str());
                return 12;
            }
            return 0;
        });
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

}  // namespace
