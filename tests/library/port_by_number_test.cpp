// The library over the real backend, in a private system whose serial ports are synthetic
// sysfs entries leading to pseudo-terminals: ports found, opened by number, configured,
// written and read end to end. A close ending a waiting read is concurrency_test.cpp.
#include "library_fixture.h"

#include "posix/peer_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"
#include "posix/tty_holder.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <termios.h>

namespace {

using testing::HasSubstr;
using testsupport::ChildConsole;
using testsupport::DevNode;
using testsupport::EnterPrivateSystem;
using testsupport::LeadingTo;
using testsupport::OnePortSystem;
using testsupport::PtyPair;
using testsupport::ReportRaise;
using testsupport::RunChild;
using testsupport::SysfsTree;
using testsupport::WithoutCarriageReturns;

// The rate and its mask bit are set together, as the mask tells which settings the caller has
// marked; everything else stays zero.
QEV_UART_PARAMS Baud(std::uint32_t baud) {
    QEV_UART_PARAMS params{};
    params.Dcb.BaudRate = baud;
    params.ParamMask = QEV_UART_PARAMS::BaudSet;
    return params;
}

// A host whose standard output is wide (its own lines go through std::wcout) sees every line
// of the library too, in order with its own.
TEST(PortByNumber, AWideHostSeesTheLibrarysLinesInOrderWithItsOwn) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        // The test runner's output made the inherited stream narrow: start from a fresh one.
        if (std::freopen(nullptr, "w", stdout) == nullptr) return 11;
        std::wcout << L"host" << std::endl;
        std::int32_t status = 9;
        const QEV_UART_PARAMS params = Baud(19200);
        QEV_UART_Open(0, &params, &status);
        HANDLE port = QEV_UART_Open(1, &params, &status);
        QEV_UART_Close(port, &status);
        std::wcout << L"host again" << std::endl;
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WithoutCarriageReturns(run.output),
              "host\n\nInvalid Port Number provided\nOpening port '/dev/ttyUSB0'\n"
              "ParamMask.BaudSet 1 :: Dcb.BaudRate : 19200\nhost again\n");
}

TEST(PortByNumber, ListedOpenedConfiguredWrittenAndRead) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    PtyPair first, second;
    SysfsTree tree;
    tree.addUsbSerial("ttyUSB0", {}, 0, LeadingTo(first));
    testsupport::UsbDevice other;
    other.port = "1-2";
    tree.addUsbSerial("ttyUSB1", other, 0, LeadingTo(second));

    // The peer is a process, not a thread: the test forks while it runs.
    testsupport::PeerProcess peer([&] {
        // Waiting for the five bytes of the greeting first ensures that the open has already
        // configured the line when its speed is looked at.
        const std::string heard = second.receive(5);
        termios t{};
        // On Linux the master side of a pseudo-terminal reports the settings made through the
        // slave, so the peer can see the rate the library set.
        const bool fast = tcgetattr(second.master(), &t) == 0 && cfgetospeed(&t) == B19200;
        second.send("pong");
        return heard + (fast ? " at 19200" : " at another speed");
    });
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(tree)) return 10;
        std::int32_t status = 9;
        // Listing and opening each add the ports they find to the table. The open below therefore
        // picks from ttyUSB0, ttyUSB1, ttyUSB0, ttyUSB1, where number 2 is still ttyUSB1.
        QEV_UART_List(&status);
        std::printf("list status %d\n", status);
        const QEV_UART_PARAMS params = Baud(19200);
        HANDLE port = QEV_UART_Open(2, &params, &status);
        std::printf("open status %d %s\n", status, port != nullptr && port != INVALID_HANDLE_VALUE ? "handle" : "none");
        ReportRaise([&] { QEV_UART_Write(port, u"hello", 5, &status); });
        // The byte already in the vector shows that a read appends: the expected result is >pong,
        // not pong.
        std::vector<unsigned char> bytes{'>'};
        ReportRaise([&] { QEV_UART_Read(port, &bytes); });
        std::printf("read %s\n", std::string(bytes.begin(), bytes.end()).c_str());
        std::printf("close %d\n", QEV_UART_Close(port, &status) != 0 ? 1 : 0);
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    // The peer's answer joins what it heard with the speed it saw, so one comparison covers the
    // written text and the baud rate.
    EXPECT_EQ(peer.result(5000), "hello at 19200") << "the text and the marked baud rate reached the line";
    EXPECT_EQ(WithoutCarriageReturns(run.output),
              "/dev/ttyUSB0\n"
              "    PortName: ttyUSB0\n"
              "    In System Container: FALSE\n"
              "    Restricted: FALSE\n"
              "    UWP Accessible: TRUE\n"
              "\n"
              "/dev/ttyUSB1\n"
              "    PortName: ttyUSB1\n"
              "    In System Container: FALSE\n"
              "    Restricted: FALSE\n"
              "    UWP Accessible: TRUE\n"
              "\n"
              "list status 0\n"
              "Opening port '/dev/ttyUSB1'\n"
              "ParamMask.BaudSet 1 :: Dcb.BaudRate : 19200\n"
              "open status 0 handle\n"
              "returned\n"
              "returned\n"
              "read >pong\n"
              "close 1\n");
}

// The port is present in sysfs but its device node is not created, so it is found and numbered and
// only the opening fails.
TEST(PortByNumber, AVanishedNodeGivesTheFailedOpenSequence) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    SysfsTree tree;
    DevNode missing;
    missing.create = false;
    tree.addCdcAcm("ttyACM0", {}, missing);
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        // A failed open does not end the sequence: the later steps still run on the invalid
        // handle, and each reports error 6, invalid handle, after the first error 2, file not
        // found.
        HANDLE port = QEV_UART_Open(1, &params, &status);
        // Status starts at 9, so the 0 was written by the open. It is 0 although the open failed,
        // so a caller has to look at the handle to learn of the failure.
        std::printf("status %d invalid %d\n", status, port == INVALID_HANDLE_VALUE ? 1 : 0);
        return 0;
    });
    EXPECT_EQ(WithoutCarriageReturns(run.output),
              "Opening port '/dev/ttyACM0'\n"
              "Failed to open handle to serial device.\n"
              "DevicePath = /dev/ttyACM0, GetLastError() = 2\n"
              "SetupComm() failed. (GetLastError() = 6).\n"
              "GetCommState() failed. Failed to get current device configuration.\n"
              "GetLastError() = 6\n"
              "ParamMask.BaudSet 0 :: Dcb.BaudRate : 0\n"
              "SetCommState() failed. Failed to set device to desired configuration.\n"
              "GetLastError() = 6\n"
              "SetCommTimeouts failed. (GetLastError() = 6 ).\n"
              "Failed to get current comm state. (GetLastError() = 6 ).\n"
              "status 0 invalid 1\n");
}

TEST(PortByNumber, APortHeldByAnotherHandleIsRefusedAndTheFirstStaysUsable) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    testsupport::PeerProcess peer([&] { return one.device.receive(2); });
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        HANDLE first = QEV_UART_Open(1, &params, &status);
        HANDLE second = QEV_UART_Open(1, &params, &status);
        std::printf("second %s status %d\n", second == INVALID_HANDLE_VALUE ? "invalid" : "opened", status);
        ReportRaise([&] { QEV_UART_Write(first, u"ok", 2, &status); });
        QEV_UART_Close(first, &status);
        return 0;
    });
    EXPECT_EQ(peer.result(5000), "ok");
    const std::string output = WithoutCarriageReturns(run.output);
    EXPECT_THAT(output, HasSubstr("DevicePath = /dev/ttyUSB0, GetLastError() = 5\n"));
    EXPECT_THAT(output, HasSubstr("second invalid status 0\nreturned\n"));
}

// Another program reading the port without a lock (cat, a getty): the open fails with the
// lines and the code of a port in use, and the far end's bytes stay that program's.
TEST(PortByNumber, APortAnotherProgramHasOpenIsRefusedAsInUse) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    testsupport::TtyHolder cat(one.device.slavePath(), O_RDONLY);
    ASSERT_TRUE(cat.holding());
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        const HANDLE port = QEV_UART_Open(1, &params, &status);
        std::printf("%s, status %d\n", port == INVALID_HANDLE_VALUE ? "refused" : "opened", status);
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                HasSubstr("Opening port '/dev/ttyUSB0'\nFailed to open handle to serial device.\n"
                          "DevicePath = /dev/ttyUSB0, GetLastError() = 5\n"));
    EXPECT_THAT(WithoutCarriageReturns(run.output), HasSubstr("refused, status 0\n"));
    one.device.send("far end");
    EXPECT_EQ(cat.taken(7, 5000), "far end");
}

}  // namespace
