// Ten thousand times: open a pseudo-terminal as a port, configure it as the library does,
// write through it with an event, close everything. Afterwards the process holds as many
// descriptors and as much heap as before, and the backend holds none of the objects.
#include "soak_support.h"

#include "platform/posix/base/event.h"
#include "posix/pty_pair.h"

#include <gtest/gtest.h>

namespace {

constexpr int kCycles = 10000;
constexpr int kWarmUp = 100;  // lets the backend's and the runtime's pools reach their size

// One cycle; false, with the reason recorded, when any step fails.
bool Cycle(const testsupport::PtyPair& pty) {
    const HANDLE port = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
    if (port == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "open failed with " << platform::GetLastError();
        return false;
    }
    const auto portObject = testsupport::Track(port);
    DCB dcb{};
    EXPECT_TRUE(platform::GetCommState(port, &dcb));
    EXPECT_TRUE(platform::SetCommState(port, &dcb));

    const HANDLE event = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(event, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD written = 0;
    const char byte = 'x';
    const BOOL started = platform::WriteFile(port, &byte, 1, &written, &overlapped);
    EXPECT_TRUE(started || platform::GetLastError() == ERROR_IO_PENDING);
    EXPECT_TRUE(platform::GetOverlappedResult(port, &overlapped, &written, TRUE));
    EXPECT_EQ(pty.receive(1), "x");

    EXPECT_TRUE(platform::CloseHandle(event));
    EXPECT_TRUE(platform::CloseHandle(port));
    EXPECT_FALSE(posix::IsEvent(event));
    EXPECT_TRUE(testsupport::Released(port, portObject)) << "the port outlived its handle";
    return !::testing::Test::HasFailure();
}

TEST(OpenCloseSoak, TenThousandCyclesLeaveNoDescriptorHeapOrObjectBehind) {
    testsupport::PtyPair pty;
    for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(Cycle(pty));
    const int descriptors = testsupport::OpenDescriptors();
    const std::size_t heap = testsupport::HeapInUse();
    for (int i = 0; i < kCycles; ++i) ASSERT_TRUE(Cycle(pty)) << "cycle " << i;
    EXPECT_EQ(testsupport::OpenDescriptors(), descriptors);
    EXPECT_EQ(testsupport::HeapInUse(), heap);
    RecordProperty("cycles", kCycles);
    RecordProperty("descriptors", descriptors);
    RecordProperty("heap_bytes", static_cast<int>(heap));
}

}  // namespace
