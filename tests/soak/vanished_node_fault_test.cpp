// A device that goes away between the listing and the open: its entry stays in the port
// table, and opening it by its number gives the failed-open sequence, line by line.
#include "soak_support.h"

#include "library/library_fixture.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

using testsupport::ChildConsole;
using testsupport::EnterPrivateSystem;
using testsupport::RunChild;
using testsupport::WithoutCarriageReturns;

constexpr char kListing[] =
    "/dev/ttyUSB0\n"
    "    PortName: ttyUSB0\n"
    "    In System Container: FALSE\n"
    "    Restricted: FALSE\n"
    "    UWP Accessible: TRUE\n"
    "\n"
    "list status 0\n";

constexpr char kFailedOpen[] =
    "Opening port '/dev/ttyUSB0'\n"
    "Failed to open handle to serial device.\n"
    "DevicePath = /dev/ttyUSB0, GetLastError() = 2\n"
    "SetupComm() failed. (GetLastError() = 6).\n"
    "GetCommState() failed. Failed to get current device configuration.\n"
    "GetLastError() = 6\n"
    "ParamMask.BaudSet 0 :: Dcb.BaudRate : 0\n"
    "SetCommState() failed. Failed to set device to desired configuration.\n"
    "GetLastError() = 6\n"
    "SetCommTimeouts failed. (GetLastError() = 6 ).\n"
    "Failed to get current comm state. (GetLastError() = 6 ).\n"
    "open status 0 invalid 1\n";

// Lists, takes away what `vanish` names inside the private system, then opens port 1.
std::string ListVanishOpen(const std::vector<std::string>& vanish) {
    testsupport::OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        std::int32_t status = 9;
        QEV_UART_List(&status);
        std::printf("list status %d\n", status);
        for (const std::string& path : vanish) {
            if (::unlink(path.c_str()) != 0) return 11;
        }
        const QEV_UART_PARAMS params{};
        status = 9;
        const HANDLE port = QEV_UART_Open(1, &params, &status);
        std::printf("open status %d invalid %d\n", status, port == INVALID_HANDLE_VALUE ? 1 : 0);
        return testsupport::LeaksFound() ? 12 : 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    return WithoutCarriageReturns(run.output);
}

TEST(VanishedNodeFault, TheNodeGoneBeforeTheOpenGivesTheFailedOpenSequence) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    // The sysfs entry stays, so the open's own enumeration appends the path once more.
    EXPECT_EQ(ListVanishOpen({"/dev/ttyUSB0"}), std::string(kListing) + kFailedOpen);
}

TEST(VanishedNodeFault, TheWholeDeviceGoneBeforeTheOpenStillLeavesItsEntry) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    EXPECT_EQ(ListVanishOpen({"/dev/ttyUSB0", "/sys/class/tty/ttyUSB0"}),
              std::string(kListing) + "No serial devices were found.\n" + kFailedOpen);
}

}  // namespace
