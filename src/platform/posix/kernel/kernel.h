// What the POSIX backend needs of its kernel that POSIX leaves to each one: the calls below,
// and the configuration manager's three calls of the seam (platform/api.h), which only the
// kernel's own device tree can answer. The folder of each kernel beside posix/ defines all of
// them (linux/ for Linux): a second Unix reads this file to learn what it owes.
#pragma once

#include "platform/posix/base/unique_fd.h"
#include "platform/types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/types.h>

namespace kernel {

// A tty's settings as the kernel holds them, with the speeds as plain numbers so that any
// rate a device takes can be asked for. The flag words use the <termios.h> bit values.
constexpr std::size_t kLineControlChars = 19;

struct LineAttributes {
    std::uint32_t iflag;
    std::uint32_t oflag;
    std::uint32_t cflag;  // without meaning in its speed bits: the speeds are below
    std::uint32_t lflag;
    std::uint8_t discipline;
    std::uint8_t cc[kLineControlChars];
    std::uint32_t inputSpeed;
    std::uint32_t outputSpeed;
};

// Reads the tty's settings; false with errno set when it cannot.
bool ReadLineAttributes(int fd, LineAttributes& attributes);

// Sets the tty's settings, any rate included; false with errno set when it cannot.
bool WriteLineAttributes(int fd, const LineAttributes& attributes);

// Whether the line is as the kernel made it, nothing having set it up since: the kernel's
// cooked defaults, with XON/XOFF output flow on. A port that no program has configured has
// no XON/XOFF on Windows, and a host that marks only the rate would lose every 0x11 and 0x13
// to them. The input, output and local words are compared whole: a program that sets a port
// up for serial use makes it raw (no line editing, no echo), and one that only switched
// XON/XOFF leaves the other words changed too (stty sane adds BRKINT and IMAXBEL); only a tty
// nobody touched carries the three exactly. The control word is left out: its rate and
// CLOCAL are the driver's own.
bool MadeByKernel(const LineAttributes& line);

// The clock behind a driver's rate: it runs a whole divisor of baudBase, the nearest.
struct LineClock {
    std::uint32_t baudBase;  // 0: the driver shows no clock
    // What it runs when 38400 is asked for: the old way of reaching higher rates or a
    // divisor of one's own (setserial's spd_hi, spd_cust and the rest) still holds there.
    std::uint32_t rateFor38400;  // 38400, or the rate it stands for
    std::uint32_t divisorFor38400;  // a custom divisor, or 0
};

// When a driver holds its output on the far end's XOFF (IXON): through the tty's stop or the
// chip's own flow control, which some drivers switch on only under some settings.
enum class XonXoffOutput {
    Always,
    WithoutRtsCts,  // the chip's, which its driver leaves off under CRTSCTS
    Dc1Dc3WithoutRtsCts,  // likewise, and only with DC1 and DC3 as XON and XOFF
    Never,
};

// What a tty's driver carries out of the line it is asked for. A driver reports back the rate
// it was asked for even where its divisor makes another (an 8250 asked for 31250 on a 115200
// clock runs 28800), and termios has one stop-bit flag, CSTOPB, which a UART runs as 1.5 stop
// bits with 5 data bits but a USB CDC-ACM device is always sent as 2. A driver may keep
// CRTSCTS and IXON in termios and carry out neither: the tty layer holds output on XOFF only
// through a driver's stop, or the chip's own flow control that the driver switches on.
struct LineDriver {
    LineClock clock;
    bool oneAndAHalfStopBits;  // runs CSTOPB with 5 data bits as 1.5
    bool rtsCts = true;  // carries out CRTSCTS
    XonXoffOutput xonXoffOutput = XonXoffOutput::Always;
    // The rate a chip runs for the rate asked, where its driver makes the divisor and reports
    // the rate asked back; null where the clock says it or the driver reports what it runs.
    std::uint32_t (*chipRate)(std::uint32_t asked) = nullptr;
};

// What the driver of the tty behind fd says of itself, and what the kernel's driver of that
// name is known to carry out. A driver that shows nothing reads as a clock of 0 and as
// carrying out everything: nothing is refused on a guess.
LineDriver ReadLineDriver(int fd);

// Whether the tty's driver toggles RTS now: raises it while it sends and lowers it after.
// Only the device can say whether it has the mode; a pseudo-terminal or a USB adapter has not.
bool RtsToggles(int fd);

// Switches RTS toggle on when asked (refused where the driver has no such mode) and off
// otherwise, where an earlier user may have left it on, so that the line does what the block
// says; then runs `then`. When either fails, the driver's mode is put back as it was and the
// failure returned: ERROR_SUCCESS or a Windows code.
DWORD ChangeRtsToggle(int fd, bool toggle, const std::function<DWORD()>& then);

// Whether a device number is a pseudo-terminal slave's.
bool IsPseudoTerminalSlave(dev_t device);

// Whether a process other than this one has the tty behind fd open, as far as /proc shows
// this process: another user's processes only to a privileged one (CAP_SYS_PTRACE), and
// nothing where /proc is not mounted.
bool OpenElsewhere(int fd);

// Exclusive use of a tty, as a Windows COM port gives it: it keeps every other open out for
// as long as the holding process keeps its handle, and ends with that process however it
// ends. Only the process that took it lets it go; a forked child that inherited the
// descriptor never does.
class ExclusiveUse {
public:
    // Takes it: ERROR_SUCCESS, ERROR_ACCESS_DENIED when another open holds the tty (by the
    // lock, by TIOCEXCL, or open in another process: OpenElsewhere), or the code of the failure.
    DWORD Take(int fd);
    // Lets go when this process took it; does nothing in any other (a forked child).
    void Release(int fd);

    // Whether `fd` is a tty that this process took for exclusive use through this descriptor's
    // own open (one an earlier load of the library took and left, say): only the kernel still
    // knows it. False for a tty this process opened without taking it, and in a forked child.
    static bool HeldThrough(int fd);
    // Lets go of such a tty's exclusive use, as Release does.
    static void ReleaseLeft(int fd);

private:
    bool taken_ = false;
    bool excl_ = false;  // TIOCEXCL set by Take
    pid_t owner_ = 0;  // the process that took it
};

// Closes fd without waiting out its driver. The last close of a tty whose driver still holds
// output it cannot drop (cdc_acm's write transfers in flight to a device that stopped reading
// have no way back) waits for it, up to the driver's closing wait: 30 s, which only a
// privileged user may change. CloseHandle must not wait for it, as it does not on Windows:
// the driver is to shut the port down and drop what it held, as Windows drops unsent output
// at CloseHandle. Returns once that close is done, whatever signals the calling thread
// blocks, with nothing of it left running; after 5 s a close that a signal did not end is
// ended as SIGKILL ends it (a wait that not even SIGKILL ends is waited out). Where that
// cannot be done, closes fd here, waiting.
void CloseDetached(int fd);

// poll's answer and errno for at most `limit`, or with no limit: a wait bounded to the
// nanosecond, which POSIX's poll counts only in milliseconds.
int PollFor(pollfd* fds, nfds_t count, const std::optional<std::chrono::steady_clock::duration>& limit);

// The descriptor a port's waits poll beside its tty: non-blocking and closed on exec;
// invalid, with errno set, when it cannot be made.
posix::UniqueFd OpenWakeDescriptor();

// Makes a wake descriptor readable, for good: the port it wakes closes.
void RaiseWake(int fd);

}  // namespace kernel
