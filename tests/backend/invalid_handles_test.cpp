// Every call given a handle that names no object of its kind fails with
// ERROR_INVALID_HANDLE and touches nothing.
#include "port_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Crosses a list of named handles with a list of named calls and expects each pair to fail with
// ERROR_INVALID_HANDLE. The tests build the handles, some by opening and closing real objects so
// that the value was once good, and ExpectAllRefused runs the pairs. The last test turns to the
// events themselves: thousands open at once, used in writes, then closed twice.
struct NamedHandle {
    const char* name;
    HANDLE handle;
};

struct NamedCall {
    const char* name;
    std::function<BOOL(HANDLE)> call;
};

// The lambdas outlive this function and name these objects without capturing them, so the objects
// must be static. They are shared by all the calls, and what one call leaves in them the next one
// sees.
std::vector<NamedCall> PortCalls() {
    static char buffer[8];
    static OVERLAPPED ov{};
    static DCB dcb{};
    static COMMTIMEOUTS timeouts{10, 0, 0, 0, 0};
    return {
        {"SetupComm", [](HANDLE h) { return platform::SetupComm(h, 512, 512); }},
        {"GetCommState", [](HANDLE h) { return platform::GetCommState(h, &dcb); }},
        {"SetCommState",
         [](HANDLE h) {
             // Plausible settings leave the handle as the only thing to refuse. XonChar is 1
             // because Windows rejects a DCB whose XonChar equals its XoffChar, which is 0 in the
             // zeroed dcb.
             dcb.BaudRate = 9600;
             dcb.ByteSize = 8;
             dcb.XonChar = 1;
             return platform::SetCommState(h, &dcb);
         }},
        {"SetCommTimeouts", [](HANDLE h) { return platform::SetCommTimeouts(h, &timeouts); }},
        {"ReadFile", [](HANDLE h) { return platform::ReadFile(h, buffer, sizeof buffer, nullptr, &ov); }},
        {"WriteFile", [](HANDLE h) { return platform::WriteFile(h, buffer, sizeof buffer, nullptr, &ov); }},
        {"GetOverlappedResult",
         [](HANDLE h) {
             DWORD n = 0;
             // Waiting is requested, so a bad handle has to be refused before any wait begins, or
             // the test would hang.
             return platform::GetOverlappedResult(h, &ov, &n, TRUE);
         }},
    };
}

void ExpectAllRefused(const std::vector<NamedHandle>& handles, const std::vector<NamedCall>& calls) {
    for (const NamedHandle& h : handles) {
        for (const NamedCall& c : calls) {
            SCOPED_TRACE(std::string(c.name) + " with " + h.name);
            platform::GetLastError();
            EXPECT_FALSE(c.call(h.handle));
            EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_HANDLE);
        }
    }
}

TEST(InvalidHandles, EveryPortCallRefusesEveryKindOfNonPort) {
    testsupport::PtyPair pty;
    const HANDLE closedPort = testsupport::OpenPort(pty.slavePath());
    // A failed open would return INVALID_HANDLE_VALUE, and the closed-port row would then only
    // repeat another row.
    ASSERT_NE(closedPort, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(platform::CloseHandle(closedPort));
    const HANDLE closedEvent = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(platform::CloseHandle(closedEvent));
    const HANDLE event = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Its address is readable memory that holds no handle object, whereas the made-up value may
    // not be mapped at all; both have to be refused.
    int local = 0;
    const std::vector<NamedHandle> handles = {
        {"null", nullptr},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
        {"a closed port", closedPort},
        {"a closed event", closedEvent},
        {"an event", event},
        {"standard input", platform::GetStdHandle(STD_INPUT_HANDLE)},
        {"a made-up value", reinterpret_cast<HANDLE>(std::uintptr_t{0x12345678})},
        {"the address of something else", &local},
    };
    ExpectAllRefused(handles, PortCalls());
    // Closing succeeds only if the refused calls above left the event open.
    EXPECT_TRUE(platform::CloseHandle(event));
}

TEST(InvalidHandles, CloseHandleAndSetConsoleModeRefuseWhatIsNotTheirs) {
    const HANDLE closedEvent = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(platform::CloseHandle(closedEvent));
    testsupport::PortOnPty p;
    int local = 0;
    // No live event is listed, because CloseHandle would rightly accept one.
    const std::vector<NamedHandle> unknown = {
        {"null", nullptr},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
        {"a closed event", closedEvent},
        {"a made-up value", reinterpret_cast<HANDLE>(std::uintptr_t{0xDEADBEEF})},
        {"the address of something else", &local},
    };
    ExpectAllRefused(unknown, {{"CloseHandle", [](HANDLE h) { return platform::CloseHandle(h); }}});
    std::vector<NamedHandle> noConsole = unknown;
    // The open port joins the list only for SetConsoleMode; CloseHandle would succeed on it and
    // take it away from p.
    noConsole.push_back({"a port", p.port});
    ExpectAllRefused(noConsole, {{"SetConsoleMode", [](HANDLE h) { return platform::SetConsoleMode(h, 1); }}});
    // A port closed twice is refused the second time.
    const HANDLE port = p.port;
    // close() resets p.port to INVALID_HANDLE_VALUE, hence the copy taken before it, and the
    // destructor then skips its own close.
    p.close();
    ExpectAllRefused({{"a closed port", port}}, {{"CloseHandle", [](HANDLE h) { return platform::CloseHandle(h); }}});
}

// More events than one block of the event table holds: each its own handle, each open until
// its close, and each refused once closed.
TEST(InvalidHandles, ManyEventsAreDistinctAndEachClosesOnce) {
    std::vector<HANDLE> events(5000);
    for (HANDLE& e : events) e = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> sorted = events;
    // Sorting puts equal handles side by side for adjacent_find. It works on a copy, so events
    // keeps its creation order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // The duplicate check alone would let a single null through.
    EXPECT_EQ(std::count(events.begin(), events.end(), nullptr), 0);
    testsupport::PortOnPty p;
    const char byte = 'x';
    // Samples indices 0, 999, 1998, 2997, 3996 and 4995, so events from across the whole range
    // each serve a real write.
    for (std::size_t i = 0; i < events.size(); i += 999) {
        OVERLAPPED ov{};
        ov.hEvent = events[i];
        EXPECT_EQ(testsupport::Await(p.port, ov, platform::WriteFile(p.port, &byte, 1, nullptr, &ov)).error,
                  ERROR_SUCCESS);
    }
    for (HANDLE e : events) EXPECT_TRUE(platform::CloseHandle(e));
    // A separate pass, so each second close happens when all the events are already closed.
    for (HANDLE e : events) EXPECT_FALSE(platform::CloseHandle(e));
    OVERLAPPED ov{};
    // The port is still open here, so the error can only concern the closed event.
    ov.hEvent = events.back();
    EXPECT_FALSE(platform::WriteFile(p.port, &byte, 1, nullptr, &ov));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
