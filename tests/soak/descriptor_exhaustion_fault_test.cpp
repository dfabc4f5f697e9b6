// A process that has (almost) no descriptors left: the system's list of serial interfaces
// cannot be read whole, and that is a failure of the list query, never a list with fewer
// ports or none.
#include "soak_support.h"

#include "library/library_fixture.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;
using testsupport::ChildConsole;
using testsupport::EnterPrivateSystem;
using testsupport::RunChild;
using testsupport::WithoutCarriageReturns;

// Present when a sanitizer's runtime is linked in. Its checks probe memory through a pipe of
// their own, which a process without a free descriptor cannot make: every check would fail.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

// Takes every descriptor below a low limit but `free` of them.
bool LeaveFree(int free) {
    const rlimit low{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return false;
    std::vector<int> taken;
    for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
    if (static_cast<int>(taken.size()) < free) return false;
    for (int i = 0; i < free; ++i) ::close(taken[taken.size() - 1 - static_cast<std::size_t>(i)]);
    return true;
}

bool Failed(const std::string& output) {
    return output.find("Failed to get size of device interface list.") != std::string::npos ||
           output.find("Failed to get device interface list.") != std::string::npos ||
           output.find("Failed to get containerId.") != std::string::npos;
}

// With 0 to 8 descriptors free and three ports present: the listing either lists all three
// or prints a failure of its queries (or raises the container id's); an open by number
// either gets to its port or raises the enumeration's failure. Neither ever says that there
// is no port, or no such port number.
TEST(DescriptorExhaustion, AListThatCannotBeReadIsAFailureNeverFewerPorts) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    if (__sanitizer_print_stack_trace != nullptr) {
        GTEST_SKIP() << "a sanitizer's checks need free descriptors of their own";
    }
    testsupport::PtyPair a, b, c;
    // A tree for each child: a private system is made over a tree once.
    const auto threePorts = [&](testsupport::SysfsTree& tree) {
        int hub = 1;
        for (const testsupport::PtyPair* pty : {&a, &b, &c}) {
            testsupport::UsbDevice usb;
            usb.port = "1-" + std::to_string(hub);
            tree.addUsbSerial("ttyUSB" + std::to_string(hub - 1), usb, 0, testsupport::LeadingTo(*pty));
            ++hub;
        }
    };
    int failedLists = 0;
    int failedOpens = 0;
    for (int free = 0; free <= 8; ++free) {
        SCOPED_TRACE("descriptors free: " + std::to_string(free));
        testsupport::SysfsTree listTree;
        threePorts(listTree);
        const auto list = RunChild(ChildConsole::Terminal, [&] {
            if (!EnterPrivateSystem(listTree)) return 10;
            if (!LeaveFree(free)) return 11;
            std::int32_t status = 9;
            testsupport::ReportRaise([&] { QEV_UART_List(&status); });
            std::printf("list status %d\n", status);
            return 0;
        });
        const std::string listed = WithoutCarriageReturns(list.output);
        EXPECT_EQ(list.exitCode, 0) << listed;
        if (Failed(listed)) {
            ++failedLists;
        } else {
            EXPECT_THAT(listed, HasSubstr("/dev/ttyUSB0\n    PortName: ttyUSB0\n"));
            EXPECT_THAT(listed, HasSubstr("/dev/ttyUSB1\n    PortName: ttyUSB1\n"));
            EXPECT_THAT(listed, HasSubstr("/dev/ttyUSB2\n    PortName: ttyUSB2\n"));
            EXPECT_THAT(listed, HasSubstr("list status 0\n"));
        }

        testsupport::SysfsTree openTree;
        threePorts(openTree);
        const auto open = RunChild(ChildConsole::Terminal, [&] {
            if (!EnterPrivateSystem(openTree)) return 10;
            if (!LeaveFree(free)) return 11;
            std::int32_t status = 9;
            const QEV_UART_PARAMS params{};
            testsupport::ReportRaise([&] { QEV_UART_Open(3, &params, &status); });
            return 0;
        });
        const std::string opened = WithoutCarriageReturns(open.output);
        EXPECT_EQ(open.exitCode, 0) << opened;
        EXPECT_THAT(opened, Not(HasSubstr("Invalid Port Number provided")));
        if (Failed(opened)) {
            ++failedOpens;
            EXPECT_THAT(opened, HasSubstr("raised: Failed to get"));
        } else {
            EXPECT_THAT(opened, HasSubstr("Opening port '/dev/ttyUSB2'\n"));
        }
    }
    // With no descriptor free nothing can be read at all.
    EXPECT_GT(failedLists, 0);
    EXPECT_GT(failedOpens, 0);
}

}  // namespace
