// CreateFileW on pseudo-terminals and other nodes; the comm state seen from outside.
#include "port_harness.h"

#include "platform/posix/kernel/kernel.h"
#include "posix/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using testsupport::OpenPort;
using testsupport::PortOnPty;
using testsupport::Wide;

// The slave as another program sees it, opened before the port takes it for itself.
class Observer {
public:
    explicit Observer(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
    }
    ~Observer() { ::close(fd_); }
    termios attributes() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(fd_, &t), 0);
        return t;
    }
    kernel::LineAttributes line() const {
        kernel::LineAttributes a{};
        EXPECT_TRUE(kernel::ReadLineAttributes(fd_, a));
        return a;
    }
    void set(const termios& t) const { EXPECT_EQ(::tcsetattr(fd_, TCSANOW, &t), 0); }

private:
    int fd_;
};

// The line is first given settings that a binary port cannot live with, mixed with ones a DCB can
// describe. The open must clear the first kind and keep the second, so each flag checked below was
// known to be on before.
TEST(CreateFile, OpensAPseudoTerminalAndMakesItsLineBinary) {
    testsupport::PtyPair pty;
    Observer observer(pty.slavePath());
    termios cooked = observer.attributes();
    cooked.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXANY | INPCK;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cooked.c_cflag |= CSTOPB | CRTSCTS;
    // Not the usual start character, Ctrl-Q (0x11), so finding 'A' later shows that the value was
    // kept and not reset to a default.
    cooked.c_cc[VSTART] = 'A';
    // Changes both speeds in the struct only; the device sees them with the set() below.
    cfsetspeed(&cooked, B4800);
    observer.set(cooked);

    // The observer's descriptor stays open across this call, which must not count as the port
    // being in use.
    const HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << platform::GetLastError();
    const termios t = observer.attributes();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Of the seven input flags set above, five must be gone. IXON and INPCK are missing from this
    // mask because they have DCB fields (fOutX and fParity) and are checked as kept below.
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY), 0u);
    // What a DCB describes is left as the device had it.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8 | CSTOPB | CRTSCTS));
    // IXON survives here although the line was cooked, while the next test expects it to be
    // cleared. The difference is that the next test uses the plain kernel defaults, and this line
    // has been changed from them.
    EXPECT_EQ(t.c_iflag & (IXON | INPCK), static_cast<tcflag_t>(IXON | INPCK));
    EXPECT_EQ(t.c_cc[VSTART], 'A');
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));

    // The DCB must be worked out from the line as found: CSTOPB reads as TWOSTOPBITS, IXON as
    // fOutX, and the single CRTSCTS bit as both fOutxCtsFlow and the RTS handshake.
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(port, &dcb));
    EXPECT_EQ(dcb.BaudRate, 4800u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    // fParity mirrors INPCK, the checking of parity on input, and Parity mirrors the parity
    // method. That is why 1 here goes together with NOPARITY above.
    EXPECT_EQ(dcb.fParity, 1u);
    EXPECT_EQ(dcb.fOutX, 1u);
    EXPECT_EQ(dcb.XonChar, 'A');
    EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_HANDSHAKE);
    EXPECT_TRUE(platform::CloseHandle(port));
}

TEST(CreateFile, ALineAsTheKernelMadeItOpensWithoutXonXoffAndTakesEveryByte) {
    testsupport::PtyPair pty;
    Observer observer(pty.slavePath());
    // The pair is raw; put back what the kernel gives a new pseudo-terminal.
    termios made = observer.attributes();
    made.c_iflag = ICRNL | IXON;
    made.c_oflag = OPOST | ONLCR;
    made.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    observer.set(made);

    const HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << platform::GetLastError();
    EXPECT_EQ(observer.attributes().c_iflag & (IXON | IXOFF), 0u);
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(port, &dcb));
    EXPECT_EQ(dcb.fOutX, 0u);
    COMMTIMEOUTS t = testsupport::LibraryTimeouts();
    ASSERT_TRUE(platform::SetCommTimeouts(port, &t));
    const std::string bytes(
        "\x11"
        "a\x13"
        "b\x11",
        5);
    pty.send(bytes);
    std::string got;
    const testsupport::Outcome in = testsupport::ReadOnce(port, got);
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(platform::CloseHandle(port));

    // Set up by a program (raw, XON/XOFF on): kept by the next open.
    termios set = observer.attributes();
    cfmakeraw(&set);
    set.c_iflag |= IXON | IXOFF;
    observer.set(set);
    const HANDLE again = OpenPort(pty.slavePath());
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << platform::GetLastError();
    EXPECT_EQ(observer.attributes().c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_TRUE(platform::CloseHandle(again));
}

// The open alone must make the line transparent; no SetCommState call comes before the transfer.
TEST(CreateFile, BytesPassUnchangedBothWays) {
    PortOnPty p;
    // The explicit length is needed because the data holds a NUL. The ten bytes written out and
    // the literal's own closing NUL make 11. CR and LF would be translated on a cooked line, and
    // 0x03, 0x1a and 0x7f would usually act as interrupt, suspend and erase.
    const std::string bytes("a\r\nb\n\x03\x1a\x7f\x00\xff", 11);
    p.pty.send(bytes);
    std::string got;
    const testsupport::Outcome in = testsupport::ReadOnce(p.port, got);
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(got, bytes);
    ASSERT_TRUE(testsupport::WriteOnce(p.port, bytes).ok);
    // With OPOST and ONLCR on, each LF would reach the master as CR LF and the comparison would
    // fail.
    EXPECT_EQ(p.pty.receive(bytes.size()), bytes);
}

// The second open comes from the same process, so the refusal has to hold between handles of one
// program too, not just between programs.
TEST(CreateFile, APortHeldByAnyHandleIsRefusedAndTheFirstStaysUsable) {
    PortOnPty p;
    EXPECT_EQ(OpenPort(p.pty.slavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), ERROR_ACCESS_DENIED);

    // The failed open must not have reset the line or released the first handle's claim, so that
    // handle is used once more.
    ASSERT_TRUE(testsupport::WriteOnce(p.port, "still").ok);
    EXPECT_EQ(p.pty.receive(5), "still");

    // Closing lets go at once: the next open succeeds.
    p.close();
    const HANDLE again = OpenPort(p.pty.slavePath());
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << platform::GetLastError();
    EXPECT_TRUE(platform::CloseHandle(again));
}

// Here the claim is made with a bare ioctl, without the port code, so the open has to respect the
// tty's own exclusive mark.
TEST(CreateFile, APortHeldExclusivelyByAnotherProgramIsRefused) {
    testsupport::PtyPair pty;
    const int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // After TIOCEXCL the kernel fails further opens with EBUSY, except for a process with
    // CAP_SYS_ADMIN. The expected refusal is the same for a test run as root, where the kernel
    // would let the open through.
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    EXPECT_EQ(OpenPort(pty.slavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), ERROR_ACCESS_DENIED);
    ::ioctl(other, TIOCNXCL);
    ::close(other);
}

TEST(CreateFile, ClosingLeavesTheTtyOpenToOthers) {
    testsupport::PtyPair pty;
    Observer observer(pty.slavePath());
    // The observer holds the tty open throughout, so closing the port is not the last close. An
    // exclusive mark left behind would therefore stay on the tty.
    const HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(platform::CloseHandle(port));
    // Another program, unprivileged or not, may open it again.
    int exclusive = 1;
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // exclusive starts as 1, so the 0 expected below has to come from the ioctl. Reading the mark
    // matters because a privileged process could open the tty even with the mark set, and the open
    // alone would then prove nothing.
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
}

TEST(CreateFile, PathsThatNameNoUsablePort) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal. The file stays in place as the regular file of the cases until
    // the unlink at the end.
    char file[] = "/tmp/qev-not-a-tty-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Case {
        const char* name;
        std::string path;
        DWORD error;
    };
    // Two kinds of failure are covered. Some paths cannot be opened: a missing component gives
    // ENOENT, a file used as a directory ENOTDIR, a directory opened for writing EISDIR. Others
    // exist but are no terminals, and those report ERROR_INVALID_FUNCTION.
    const Case cases[] = {
        {"a missing node", "/dev/qev-no-such-port", ERROR_FILE_NOT_FOUND},
        {"a missing directory", "/qev-no-such-dir/ttyUSB0", ERROR_FILE_NOT_FOUND},
        {"a file under a file", std::string(file) + "/x", ERROR_PATH_NOT_FOUND},
        {"a regular file", file, ERROR_INVALID_FUNCTION},
        {"a device that is no tty", "/dev/null", ERROR_INVALID_FUNCTION},
        {"a directory", "/tmp", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenPort(c.path), INVALID_HANDLE_VALUE);
        // The last error is read straight after the failing call, before another platform call can
        // replace it.
        EXPECT_EQ(platform::GetLastError(), c.error);
    }
    ::unlink(file);
}

TEST(CreateFile, ArgumentsOtherThanAPortsAreRefused) {
    testsupport::PtyPair pty;
    // The cases keep bare pointers into this string, so it has to outlive them.
    const WString path = Wide(pty.slavePath());
    struct Case {
        const char* name;
        const WCHAR* path;
        DWORD access, share, disposition, flags;
        DWORD error;
    };
    const DWORD rw = GENERIC_READ | GENERIC_WRITE;
    // Each row departs in one argument from read and write access, no sharing, OPEN_EXISTING and
    // FILE_FLAG_OVERLAPPED, so the error belongs to that argument. A null or empty path counts as
    // a path error. A lone surrogate has no valid UTF-8 form, so it ends as a file that is not
    // found.
    const Case cases[] = {
        {"read only", path.c_str(), GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_INVALID_PARAMETER},
        {"shared", path.c_str(), rw, 1, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_INVALID_PARAMETER},
        {"created", path.c_str(), rw, 0, 2, FILE_FLAG_OVERLAPPED, ERROR_INVALID_PARAMETER},
        {"not overlapped", path.c_str(), rw, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_INVALID_PARAMETER},
        {"no path", nullptr, rw, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_PATH_NOT_FOUND},
        {"an empty path", u"", rw, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_PATH_NOT_FOUND},
        {"an unpaired surrogate", u"/dev/\xD800", rw, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::CreateFileW(c.path, c.access, c.share, nullptr, c.disposition, c.flags, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(platform::GetLastError(), c.error);
    }
    // None of them took the port.
    const HANDLE port = OpenPort(pty.slavePath());
    // A port admits one handle at a time, so this open would fail if a refused call had kept its
    // descriptor or its claim.
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::CloseHandle(port));
}

TEST(CreateFile, WithoutPermissionTheOpenIsDenied) {
    // Only root can switch to another user, and the test needs a user who does not own the device.
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to open as a user the device does not admit";
    testsupport::PtyPair pty;
    // Mode 0600 leaves the node to its owner, so the other user is turned away by the kernel's
    // permission check.
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0600), 0);
    const std::string path = pty.slavePath();
    // setuid called by root gives up the privilege for good, so it happens in a child process and
    // the remaining tests keep theirs.
    const testsupport::ChildRun run = testsupport::RunChild(testsupport::ChildConsole::Redirected, [&] {
        // The exit codes tell the failures apart: 100 means the user could not be changed, 101
        // that the open succeeded, 102 that it failed with another error.
        if (::setuid(65534) != 0) return 100;
        if (OpenPort(path) != INVALID_HANDLE_VALUE) return 101;
        return platform::GetLastError() == ERROR_ACCESS_DENIED ? 0 : 102;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// The settings SetCommState applies, seen with tcgetattr from the other side.
TEST(SetCommState, AppliesTheLineSettingsToTheDevice) {
    // change edits the block read from the fresh port and check looks at the resulting termios.
    // Both are plain function pointers, so the lambdas must not capture.
    struct Case {
        const char* name;
        void (*change)(DCB&);
        void (*check)(const termios&);
    };
    const Case cases[] = {
        {"115200 8N1",
         [](DCB& d) {
             d.BaudRate = 115200;
             d.ByteSize = 8;
             d.Parity = NOPARITY;
             d.StopBits = ONESTOPBIT;
         },
         [](const termios& t) {
             EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
             EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
             // The mask also covers PARENB and CSTOPB, so a result of just CS8 proves no parity
             // and one stop bit as well as eight data bits.
             EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
         }},
        {"9600 8N2",
         [](DCB& d) {
             // Byte size and parity are not touched here; they stay as the open found them, 8 and
             // none.
             d.BaudRate = 9600;
             d.StopBits = TWOSTOPBITS;
         },
         [](const termios& t) {
             EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
             EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
         }},
        {"parity checking", [](DCB& d) { d.fParity = 1; },
         [](const termios& t) { EXPECT_EQ(t.c_iflag & INPCK, static_cast<tcflag_t>(INPCK)); }},
        {"RTS/CTS",
         [](DCB& d) {
             // CRTSCTS governs both directions with one bit, so both fields are set together.
             // Either one alone is refused, as a later test shows.
             d.fOutxCtsFlow = 1;
             d.fRtsControl = RTS_CONTROL_HANDSHAKE;
         },
         [](const termios& t) { EXPECT_EQ(t.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS)); }},
        {"XON/XOFF with their characters",
         [](DCB& d) {
             // fOutX corresponds to IXON and fInX to IXOFF. Printable letters are used so that the
             // characters cannot be mistaken for defaults.
             d.fOutX = 1;
             d.fInX = 1;
             d.XonChar = 'Q';
             d.XoffChar = 'S';
         },
         [](const termios& t) {
             EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
             EXPECT_EQ(t.c_cc[VSTART], 'Q');
             EXPECT_EQ(t.c_cc[VSTOP], 'S');
         }},
        {"no flow control",
         [](DCB& d) {
             d.fOutX = 0;
             d.fInX = 0;
             d.fOutxCtsFlow = 0;
             // RTS_CONTROL_ENABLE, not DISABLE: a pseudo-terminal cannot lower RTS and would
             // refuse the block.
             d.fRtsControl = RTS_CONTROL_ENABLE;
         },
         [](const termios& t) {
             EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
             EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tty keeps its termios between opens, so each case gets its own pair and nothing
        // carries over from the one before.
        testsupport::PtyPair pty;
        Observer observer(pty.slavePath());
        const HANDLE port = OpenPort(pty.slavePath());
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        DCB dcb{};
        // SetCommState takes the whole block, so the case starts from what the port reports and
        // changes only its own fields.
        ASSERT_TRUE(platform::GetCommState(port, &dcb));
        c.change(dcb);
        ASSERT_TRUE(platform::SetCommState(port, &dcb)) << platform::GetLastError();
        const termios t = observer.attributes();
        c.check(t);
        // The line stays binary whatever is set.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        DCB back{};
        ASSERT_TRUE(platform::GetCommState(port, &back));
        // Both blocks start zeroed and are filled by GetCommState, so the bytes can be compared as
        // a whole, which covers the fields the case did not name.
        EXPECT_EQ(std::memcmp(&back, &dcb, sizeof(DCB)), 0);
        EXPECT_TRUE(platform::CloseHandle(port));
    }
}

// A line another program left with every control character switched off (as tio leaves it when
// killed) takes back the block read from it, and XON/XOFF switched on there gets working
// characters.
TEST(SetCommState, ALineWithItsControlCharactersSwitchedOffTakesTheBlockItReads) {
    testsupport::PtyPair pty;
    Observer observer(pty.slavePath());
    termios left = observer.attributes();
    std::memset(left.c_cc, _POSIX_VDISABLE, sizeof left.c_cc);
    observer.set(left);
    const HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << platform::GetLastError();
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(port, &dcb));
    EXPECT_TRUE(platform::SetCommState(port, &dcb)) << platform::GetLastError();
    dcb.fOutX = dcb.fInX = 1;
    ASSERT_TRUE(platform::SetCommState(port, &dcb)) << platform::GetLastError();
    const termios t = observer.attributes();
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    // A block that itself asks for one character both ways is still refused.
    dcb.XoffChar = dcb.XonChar;
    EXPECT_FALSE(platform::SetCommState(port, &dcb));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(platform::CloseHandle(port));
}

TEST(SetCommState, TakesARateWithoutAStandardConstant) {
    testsupport::PtyPair pty;
    Observer observer(pty.slavePath());
    const HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(port, &dcb));
    // Termios has no B constant for 250000, so the rate must be passed as a number. That is also
    // why it is checked with line() and not with cfgetospeed.
    dcb.BaudRate = 250000;
    ASSERT_TRUE(platform::SetCommState(port, &dcb));
    EXPECT_EQ(observer.line().outputSpeed, 250000u);
    EXPECT_EQ(observer.line().inputSpeed, 250000u);
    DCB back{};
    ASSERT_TRUE(platform::GetCommState(port, &back));
    EXPECT_EQ(back.BaudRate, 250000u);
    EXPECT_TRUE(platform::CloseHandle(port));
}

TEST(SetCommState, ValuesTheDeviceCannotTakeChangeNothing) {
    PortOnPty p;
    Observer observer(p.pty.slavePath());
    DCB good{};
    ASSERT_TRUE(platform::GetCommState(p.port, &good));
    good.fTXContinueOnXoff = 1;
    ASSERT_TRUE(platform::SetCommState(p.port, &good));
    const kernel::LineAttributes before = observer.line();

    struct Case {
        const char* name;
        void (*change)(DCB&);
    };
    const Case cases[] = {
        {"baud 0", [](DCB& d) { d.BaudRate = 0; }},
        {"byte size 0", [](DCB& d) { d.ByteSize = 0; }},
        {"byte size 4", [](DCB& d) { d.ByteSize = 4; }},
        {"byte size 9", [](DCB& d) { d.ByteSize = 9; }},
        {"byte size 255", [](DCB& d) { d.ByteSize = 255; }},
        {"parity 5", [](DCB& d) { d.Parity = 5; }},
        {"parity 255", [](DCB& d) { d.Parity = 255; }},
        {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
        {"stop bits 255", [](DCB& d) { d.StopBits = 255; }},
        {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"2 stop bits with 5 data bits",
         [](DCB& d) {
             d.ByteSize = 5;
             d.StopBits = TWOSTOPBITS;
         }},
        {"XON equal to XOFF", [](DCB& d) { d.XonChar = d.XoffChar; }},
        {"DTR control 3", [](DCB& d) { d.fDtrControl = 3; }},
        // Valid, but more than a pseudo-terminal holds: its driver keeps 8 bits, no parity.
        {"7 data bits", [](DCB& d) { d.ByteSize = 7; }},
        {"5 data bits with 1.5 stop bits",
         [](DCB& d) {
             d.ByteSize = 5;
             d.StopBits = ONE5STOPBITS;
         }},
        {"odd parity", [](DCB& d) { d.Parity = ODDPARITY; }},
        {"even parity", [](DCB& d) { d.Parity = EVENPARITY; }},
        {"mark parity", [](DCB& d) { d.Parity = MARKPARITY; }},
        {"space parity", [](DCB& d) { d.Parity = SPACEPARITY; }},
        // Valid, but nothing on Linux carries them out.
        {"DSR output flow", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"CTS output flow alone: CRTSCTS would drive RTS too", [](DCB& d) { d.fOutxCtsFlow = 1; }},
        {"RTS handshake alone: CRTSCTS would hold output on CTS too",
         [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }},
        // A pseudo-terminal has no RS-485 mode.
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
        // Nor modem lines: they are raised for good, and cannot be lowered.
        {"DTR off", [](DCB& d) { d.fDtrControl = DTR_CONTROL_DISABLE; }},
        {"RTS off", [](DCB& d) { d.fRtsControl = RTS_CONTROL_DISABLE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB bad = good;
        bad.BaudRate = 57600;  // a valid change riding along must not happen either
        bad.fTXContinueOnXoff = 0;
        c.change(bad);
        EXPECT_FALSE(platform::SetCommState(p.port, &bad));
        EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
        const kernel::LineAttributes after = observer.line();
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
        DCB now{};
        ASSERT_TRUE(platform::GetCommState(p.port, &now));
        EXPECT_EQ(std::memcmp(&now, &good, sizeof(DCB)), 0);
    }
    // And the port is still in use afterwards.
    p.pty.send("ok");
    std::string got;
    EXPECT_TRUE(testsupport::ReadOnce(p.port, got).ok);
    EXPECT_EQ(got, "ok");
}

// These fields have no counterpart in termios, so the port has to remember them itself and merge
// them with what it reads from the line.
TEST(SetCommState, WhatTheLineCannotHoldIsKeptAndReadBack) {
    PortOnPty p;
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(p.port, &dcb));
    dcb.fTXContinueOnXoff = 1;
    dcb.fErrorChar = 1;
    dcb.fNull = 1;
    dcb.fAbortOnError = 1;
    // The two limits differ, so a mix-up between them would show in the comparison.
    dcb.XonLim = 100;
    dcb.XoffLim = 200;
    dcb.ErrorChar = '~';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = '\r';
    ASSERT_TRUE(platform::SetCommState(p.port, &dcb));
    DCB back{};
    ASSERT_TRUE(platform::GetCommState(p.port, &back));
    EXPECT_EQ(std::memcmp(&back, &dcb, sizeof(DCB)), 0);
}

// A tty keeps its termios between opens: RTS/CTS left on by an earlier open comes back as
// both halves, and a block that then asks for one half only is refused, not half done.
TEST(SetCommState, HardwareFlowKeptFromAnEarlierOpenIsNotSplit) {
    testsupport::PtyPair pty;
    Observer observer(pty.slavePath());
    HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(port, &dcb));
    dcb.fOutxCtsFlow = 1;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    ASSERT_TRUE(platform::SetCommState(port, &dcb));
    // What the port kept beside the handle ends here. The tty itself lives on through the observer
    // and the master, and CRTSCTS stays set in its termios.
    ASSERT_TRUE(platform::CloseHandle(port));

    port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB kept{};
    ASSERT_TRUE(platform::GetCommState(port, &kept));
    // The new handle was told nothing about flow control; both values are derived from the one
    // CRTSCTS bit.
    EXPECT_EQ(kept.fOutxCtsFlow, 1u);
    EXPECT_EQ(kept.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
    DCB rtsOn = kept;
    // fOutxCtsFlow is still 1 from the readback, so this block asks for CTS without the RTS
    // handshake, which one bit cannot express.
    rtsOn.fRtsControl = RTS_CONTROL_ENABLE;
    EXPECT_FALSE(platform::SetCommState(port, &rtsOn));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(observer.attributes().c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
    // Dropping both halves at once is a change CRTSCTS can express, so this one is accepted and
    // clears the bit.
    DCB neither = kept;
    neither.fOutxCtsFlow = 0;
    neither.fRtsControl = RTS_CONTROL_ENABLE;
    ASSERT_TRUE(platform::SetCommState(port, &neither));
    EXPECT_EQ(observer.attributes().c_cflag & CRTSCTS, 0u);
    EXPECT_TRUE(platform::CloseHandle(port));
}

TEST(GetCommState, FillsTheWholeBlock) {
    PortOnPty p;
    DCB dcb;
    // The block is filled with a pattern so that a field GetCommState leaves unwritten shows: an
    // untouched wReserved would read 0xEEEE and not 0.
    std::memset(&dcb, 0xEE, sizeof dcb);
    ASSERT_TRUE(platform::GetCommState(p.port, &dcb));
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fDummy2, 0u);
    EXPECT_EQ(dcb.wReserved, 0);
    EXPECT_EQ(dcb.wReserved1, 0);
    EXPECT_EQ(dcb.XonLim, 0);
    EXPECT_EQ(dcb.ErrorChar, 0);
    EXPECT_GE(dcb.ByteSize, 5);
    EXPECT_LE(dcb.ByteSize, 8);
    EXPECT_LE(dcb.Parity, SPACEPARITY);
    EXPECT_LE(dcb.StopBits, TWOSTOPBITS);
    // A pseudo-terminal has no modem lines; they read as raised.
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
    // The first test reads a handshake here. This pair was not given CRTSCTS, so RTS is simply
    // reported as on.
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
    // Written back as read, it is accepted.
    EXPECT_TRUE(platform::SetCommState(p.port, &dcb));
}

TEST(CommSettings, QueuesAndTimeoutsAreTakenAndNullBlocksRefused) {
    PortOnPty p;
    EXPECT_TRUE(platform::SetupComm(p.port, 512, 512));
    // Interval, read multiplier and read constant are all MAXDWORD. The special mode that uses
    // MAXDWORD for the first two needs a constant below it, so this combination has no meaning and
    // is refused.
    COMMTIMEOUTS refused{MAXDWORD, MAXDWORD, MAXDWORD, 0, 0};
    EXPECT_FALSE(platform::SetCommTimeouts(p.port, &refused));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    // A null block must come back as an error for each of the three calls, with the handle still
    // valid.
    EXPECT_FALSE(platform::SetCommTimeouts(p.port, nullptr));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::GetCommState(p.port, nullptr));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::SetCommState(p.port, nullptr));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
