// GetStdHandle and SetConsoleMode: the mode bits on a terminal, refusal on anything else.
#include "platform/posix/terminal/console_mode.h"
#include "platform/api.h"
#include "posix/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using testsupport::ChildConsole;
using testsupport::RunChild;

// Checks the console mode code at two levels. The first test feeds termios values straight to the
// mapping and the validity check, with no terminal involved. The others go through the platform
// calls in a child process from RunChild, because they close or redirect descriptors 0 to 2 and
// change terminal settings that the test runner itself relies on. Each child returns a number that
// becomes its exit code, and the parent expects 0 and prints the child's output otherwise.
TEST(ConsoleModeMapping, InputAndOutputBitsLandOnTheirTermiosFlags) {
    struct Case {
        bool input;
        DWORD mode;
        tcflag_t lflag;  // among ISIG, ICANON, ECHO
        tcflag_t oflag;  // among OPOST
    };
    // Input rows expect OPOST and output rows expect all three local flags, just as the starting
    // value has them: a mode for one direction must leave the other direction's flags alone.
    // ENABLE_WRAP_AT_EOL_OUTPUT without processed output still gives 0, so it does not keep OPOST
    // by itself.
    const Case cases[] = {
        {true, 0, 0, OPOST},
        {true, ENABLE_PROCESSED_INPUT, ISIG, OPOST},
        {true, ENABLE_LINE_INPUT, ICANON, OPOST},
        {true, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT, ISIG | ICANON | ECHO, OPOST},
        {false, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT, ISIG | ICANON | ECHO, OPOST},
        {false, ENABLE_WRAP_AT_EOL_OUTPUT, ISIG | ICANON | ECHO, 0},
        {false, 0, ISIG | ICANON | ECHO, 0},
    };
    termios start{};
    // Every flag under test starts set, so a case that expects one gone proves it was cleared.
    start.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    start.c_oflag = OPOST | ONLCR;
    start.c_iflag = ICRNL;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.input ? "input " : "output ") << c.mode);
        const termios t = posix::ApplyConsoleMode(start, c.input, c.mode);
        EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO), c.lflag);
        EXPECT_EQ(t.c_oflag & OPOST, c.oflag);
        // No mode bit stands for IEXTEN, ONLCR or ICRNL, so these must come through each mapping
        // unchanged.
        EXPECT_EQ(t.c_lflag & IEXTEN, static_cast<tcflag_t>(IEXTEN));
        EXPECT_EQ(t.c_oflag & ONLCR, static_cast<tcflag_t>(ONLCR));
        EXPECT_EQ(t.c_iflag, start.c_iflag);
    }
    EXPECT_FALSE(posix::ConsoleModeIsValid(true, ENABLE_ECHO_INPUT));
    EXPECT_FALSE(posix::ConsoleModeIsValid(true, ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    // The rule that echo needs line input holds for input only; the same bit passes on an output
    // handle.
    EXPECT_TRUE(posix::ConsoleModeIsValid(false, ENABLE_ECHO_INPUT));
}

// The children's exit codes say which step went wrong; 0 is success.
TEST(SetConsoleMode, OnATerminalSetsTheModesTheLibraryAsksFor) {
    const testsupport::ChildRun run = RunChild(ChildConsole::Terminal, [] {
        const HANDLE in = platform::GetStdHandle(STD_INPUT_HANDLE);
        const HANDLE out = platform::GetStdHandle(STD_OUTPUT_HANDLE);
        if (in == nullptr || in == INVALID_HANDLE_VALUE || out == nullptr || in == out) return 1;
        // Asking again must give the same handle, so callers may fetch it anew each time.
        if (platform::GetStdHandle(STD_INPUT_HANDLE) != in) return 2;
        termios t{};
        if (!platform::SetConsoleMode(in, ENABLE_PROCESSED_INPUT)) return 3;
        // The settings are read back from the descriptor itself, so a call that reports success
        // without changing the terminal is caught.
        tcgetattr(0, &t);
        if ((t.c_lflag & (ISIG | ICANON | ECHO)) != ISIG) return 4;
        if (!platform::SetConsoleMode(out, 0)) return 5;
        tcgetattr(1, &t);
        if ((t.c_oflag & OPOST) != 0) return 6;
        if (!platform::SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT)) return 7;
        tcgetattr(1, &t);
        if ((t.c_oflag & OPOST) == 0) return 8;
        // All three flags are turned on here so that the refused call below has something it could
        // wrongly clear.
        if (!platform::SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) return 9;
        tcgetattr(0, &t);
        if ((t.c_lflag & (ISIG | ICANON | ECHO)) != (ISIG | ICANON | ECHO)) return 10;
        // Echo without line input is refused and changes nothing.
        if (platform::SetConsoleMode(in, ENABLE_ECHO_INPUT)) return 11;
        if (platform::GetLastError() != ERROR_INVALID_PARAMETER) return 12;
        tcgetattr(0, &t);
        if ((t.c_lflag & ICANON) == 0) return 13;
        // A closed stream handle names nothing until GetStdHandle hands it out again.
        if (!platform::CloseHandle(in)) return 14;
        // Both calls must fail on the closed handle, the second close included.
        if (platform::SetConsoleMode(in, ENABLE_PROCESSED_INPUT) || platform::CloseHandle(in)) return 15;
        if (platform::GetStdHandle(STD_INPUT_HANDLE) != in) return 16;
        // Input works again after the close, so closing the handle left descriptor 0 open, and the
        // output handle was not affected.
        if (!platform::SetConsoleMode(in, ENABLE_PROCESSED_INPUT) || !platform::SetConsoleMode(out, 0)) return 17;
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(SetConsoleMode, APipeOrAFileIsNoConsole) {
    const testsupport::ChildRun run = RunChild(ChildConsole::Redirected, [] {
        // stdin is /dev/null and stdout a pipe here; stderr becomes a file.
        char file[] = "/tmp/qev-console-XXXXXX";
        const int fd = ::mkstemp(file);
        if (fd < 0) return 1;
        ::unlink(file);
        // The original stderr is kept and put back before the child returns, whatever the loop
        // found.
        const int savedErr = ::dup(2);
        ::dup2(fd, 2);
        const DWORD modes[] = {ENABLE_PROCESSED_INPUT, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT,
                               ENABLE_PROCESSED_OUTPUT};
        const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        // The exit code names both stream and failure: 10 to 12 mean the mode was accepted, 20 to
        // 22 a wrong error. For example, 21 is stdout refused with something other than
        // ERROR_INVALID_HANDLE.
        int result = 0;
        for (int i = 0; i < 3 && result == 0; ++i) {
            const HANDLE h = platform::GetStdHandle(streams[i]);
            if (platform::SetConsoleMode(h, modes[i])) result = 10 + i;
            else if (platform::GetLastError() != ERROR_INVALID_HANDLE) result = 20 + i;
        }
        ::dup2(savedErr, 2);
        return result;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(GetStdHandle, AnUnknownStreamHasNoHandleAndAMissingOneNoConsole) {
    EXPECT_EQ(platform::GetStdHandle(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    const testsupport::ChildRun run = RunChild(ChildConsole::Terminal, [] {
        ::close(0);
        // What GetStdHandle returns for the closed descriptor is left open; only the refusal by
        // SetConsoleMode and its error count.
        if (platform::SetConsoleMode(platform::GetStdHandle(STD_INPUT_HANDLE), ENABLE_PROCESSED_INPUT)) return 1;
        return platform::GetLastError() == ERROR_INVALID_HANDLE ? 0 : 2;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
