// The library over the real backend where threads meet on one port: a close from another
// thread ends a waiting read. This runs again under ThreadSanitizer (label concurrency).
#include "library_fixture.h"

#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace testlibrary;
using namespace testsupport;
using testing::HasSubstr;

TEST(PortByNumber, ClosingThePortEndsAWaitingReadQuietly) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    PtyPair device;
    SysfsTree tree;
    tree.addUsbSerial("ttyUSB0", {}, 0, LeadingTo(device));
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        HANDLE port = QEV_UART_Open(1, &params, &status);
        std::vector<unsigned char> bytes{7};
        std::thread reader([&] { ReportRaise([&] { std::printf("result %d\n", QEV_UART_Read(port, &bytes)); }); });
        // The read must be waiting before the close; a close before it starts would make the
        // read itself fail, which is a different case.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QEV_UART_Close(port, &status);
        reader.join();
        std::printf("kept %zu\n", bytes.size());
        return 0;
    });
    EXPECT_THAT(WithoutCarriageReturns(run.output), HasSubstr("result 0\nreturned\nkept 1\n"));
}

}  // namespace
