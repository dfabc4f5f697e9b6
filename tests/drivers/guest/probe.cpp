// The guest's test host: each command drives the shipped library through one scenario on a
// real driver and prints what happened as "@@WORD ..." lines for the runner on the host.
// Where the runner must act in the middle (check the far end, unplug the adapter), the
// command prints what it is doing and waits for a line on standard input.
#include "QEV_SDK_Uart.h"
#include "core/line_settings.h"
#include "line_report.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Say(const std::string& line) {
    std::printf("@@%s\n", line.c_str());
    std::fflush(stdout);
}

// A line from the runner; byte by byte, so that nothing after it is taken from the shell.
// A line "!COMMAND" is a shell command that the runner needs run in the guest while this
// probe holds the console (the gadget unplugged, the far end started): run, answered with
// "@@RAN status", and the next line awaited.
std::string AwaitRunner() {
    for (;;) {
        std::string line;
        char c = 0;
        while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line += c;
        if (line.empty() || line[0] != '!') return line;
        Say("RAN " + std::to_string(std::system(line.c_str() + 1)));
    }
}

// Says a read is about to wait; with QEV_PROBE_READY set, also makes that file, for a far
// end in the guest that must not send before.
void SayReading() {
    Say("READING");
    if (const char* ready = std::getenv("QEV_PROBE_READY")) {
        const int fd = open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
}

std::string Narrow(const WCHAR* text) {
    std::string s;
    for (; *text != 0; ++text) s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
}

// The byte at position i of the data sent one way or the other: every byte value on the
// way in, every value a write's text can carry one to one (below 0x80) on the way out.
unsigned char PatternByte(std::size_t i, bool sevenBit) {
    const std::size_t k = i * 7 + i / 251;
    return static_cast<unsigned char>(sevenBit ? k % 128 : k % 256);
}

// Where `bytes` first differ from the pattern; their size when they do not.
std::size_t FirstDifference(const std::vector<unsigned char>& bytes, bool sevenBit) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == PatternByte(i, sevenBit)) ++i;
    return i;
}

std::string Received(const std::vector<unsigned char>& bytes, bool sevenBit) {
    const std::size_t wrong = FirstDifference(bytes, sevenBit);
    return std::to_string(bytes.size()) + (wrong == bytes.size() ? " exact" : " differs-at=" + std::to_string(wrong));
}

struct Options {
    QEV_UART_PARAMS params{};
    std::vector<std::string> rest;
};

// Settings as qev-uart spells them, plus --ctsflow and --rtsmode, which mark one half of
// hardware flow control alone (qev-uart's --rtscts marks both).
bool ParseOptions(int argc, char** argv, int from, Options& options) {
    host::LineSettings settings;
    bool ctsFlow = false;
    bool ctsFlowOn = false;
    for (int i = from; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ctsflow" && i + 1 < argc) {
            ctsFlow = true;
            ctsFlowOn = std::string(argv[++i]) == "on";
        } else if (host::LineSettings::Names(arg) && i + 1 < argc) {
            if (auto why = settings.Take(arg, argv[++i])) {
                std::fprintf(stderr, "%s\n", why->c_str());
                return false;
            }
        } else {
            options.rest.push_back(arg);
        }
    }
    options.params = settings.Params(false);
    if (ctsFlow) {
        options.params.ParamMask |= QEV_UART_PARAMS::CtsFlowSet;
        options.params.Dcb.fOutxCtsFlow = ctsFlowOn ? 1u : 0u;
    }
    return true;
}

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

HANDLE OpenPort(int number, const QEV_UART_PARAMS& params) {
    std::int32_t status = -1;
    HANDLE h = QEV_UART_Open(number, &params, &status);
    Say("OPENED status=" + std::to_string(status) + " handle=" + (Usable(h) ? "valid" : "invalid"));
    return h;
}

void ClosePort(HANDLE h) {
    std::int32_t status = -1;
    const Clock::time_point start = Clock::now();
    const std::int32_t result = QEV_UART_Close(h, &status);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    Say("CLOSED result=" + std::to_string(result) + " status=" + std::to_string(status) + " ms=" + std::to_string(ms));
}

// Writes `total` pattern bytes in calls of at most 1023 units; false once a write raised.
bool WritePattern(HANDLE h, std::size_t total) {
    std::vector<WCHAR> text(1024);
    for (std::size_t sent = 0; sent < total;) {
        const std::size_t n = std::min<std::size_t>(1023, total - sent);
        for (std::size_t i = 0; i < n; ++i) text[i] = PatternByte(sent + i, true);
        text[n] = 0;
        std::int32_t status = -1;
        try {
            QEV_UART_Write(h, text.data(), static_cast<std::int32_t>(n), &status);
        } catch (const wexception& e) {
            Say("RAISED after=" + std::to_string(sent) + " " + Narrow(e.what()));
            return false;
        }
        if (status != 0) {
            Say("STATUS " + std::to_string(status));
            return false;
        }
        sent += n;
    }
    return true;
}

// hold PORT DEVICE [SETTINGS] [--until-killed]: open, report the driver's state, then do what
// the runner asks, a line each: "write N" (N pattern bytes), "read" (one read), "state"
// (report again), "write-close N MS" (see there), an empty line (close and end). With --until-killed it keeps the port until
// the process is killed.
int Hold(int argc, char** argv) {
    Options o;
    if (argc < 4 || !ParseOptions(argc, argv, 4, o)) return 2;
    HANDLE h = OpenPort(std::atoi(argv[2]), o.params);
    Say("STATE " + probe::LineReport(argv[3]));
    if (!o.rest.empty() && o.rest[0] == "--until-killed") {
        for (;;) pause();
    }
    // "write-async N": the write on a thread of its own, so that the runner can act while it
    // is held; "join" (or the close) waits for it.
    std::thread writer;
    for (std::string line = AwaitRunner(); !line.empty(); line = AwaitRunner()) {
        if (line.rfind("write-async ", 0) == 0 && !writer.joinable()) {
            const std::size_t count = std::strtoul(line.c_str() + 12, nullptr, 10);
            writer = std::thread([h, count] {
                const Clock::time_point start = Clock::now();
                if (WritePattern(h, count)) {
                    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                    Say("WROTE ms=" + std::to_string(ms));
                }
            });
        } else if (line == "join") {
            if (writer.joinable()) writer.join();
            Say("JOINED");
        } else if (line.rfind("write ", 0) == 0) {
            const Clock::time_point start = Clock::now();
            if (WritePattern(h, std::strtoul(line.c_str() + 6, nullptr, 10))) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                Say("WROTE ms=" + std::to_string(ms));
            }
        } else if (line.rfind("write-close ", 0) == 0) {
            // "write-close N MS": N pattern bytes, the port closed from another thread MS
            // milliseconds into the write.
            char* rest = nullptr;
            const std::size_t count = std::strtoul(line.c_str() + 12, &rest, 10);
            const long delay = std::strtol(rest, nullptr, 10);
            std::thread closer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                const Clock::time_point start = Clock::now();
                ClosePort(h);
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                Say("CLOSE-TOOK ms=" + std::to_string(ms));
            });
            if (WritePattern(h, count)) Say("WROTE");
            closer.join();
            h = nullptr;
        } else if (line == "read") {
            std::vector<unsigned char> bytes;
            QEV_UART_Read(h, &bytes);
            Say("GOT " + std::string(bytes.begin(), bytes.end()));
        } else {
            Say("STATE " + probe::LineReport(argv[3]));
        }
    }
    // A write still held ends with the close.
    if (Usable(h)) ClosePort(h);
    if (writer.joinable()) writer.join();
    return 0;
}

// send PORT COUNT [SETTINGS]: COUNT pattern bytes out, then close.
int Send(int argc, char** argv) {
    Options o;
    if (argc < 4 || !ParseOptions(argc, argv, 4, o)) return 2;
    HANDLE h = OpenPort(std::atoi(argv[2]), o.params);
    if (!Usable(h)) return 1;
    const std::size_t total = std::strtoul(argv[3], nullptr, 10);
    const Clock::time_point start = Clock::now();
    const bool done = WritePattern(h, total);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (done) Say("SENT " + std::to_string(total) + " ms=" + std::to_string(ms));
    ClosePort(h);
    return done ? 0 : 1;
}

// recv PORT COUNT [SETTINGS]: read until COUNT bytes came in, then compare them with the
// pattern the runner sends.
int Receive(int argc, char** argv) {
    Options o;
    if (argc < 4 || !ParseOptions(argc, argv, 4, o)) return 2;
    HANDLE h = OpenPort(std::atoi(argv[2]), o.params);
    if (!Usable(h)) return 1;
    const std::size_t total = std::strtoul(argv[3], nullptr, 10);
    // Bytes that never come (a line that swallowed some) end the reads after 30 s: the close
    // from another thread returns a waiting read quietly, and the next one raises.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (!finished.wait_for(held, std::chrono::seconds(30), [&] { return done; })) {
            Say("TIMED-OUT");
            ClosePort(h);
        }
    });
    SayReading();
    std::vector<unsigned char> bytes;
    bool raised = false;
    while (bytes.size() < total && !raised) {
        try {
            QEV_UART_Read(h, &bytes);
        } catch (const wexception& e) {
            Say("RAISED after=" + std::to_string(bytes.size()) + " " + Narrow(e.what()));
            raised = true;
        }
    }
    {
        std::lock_guard<std::mutex> held(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    const std::size_t wrong = FirstDifference(bytes, false);
    if (!raised) {
        Say("RECEIVED " + Received(bytes, false));
    }
    ClosePort(h);
    return raised || wrong != bytes.size() ? 1 : 0;
}

// Until the kernel has made the tty `name` again, for at most 15 s.
void WaitForTty(const std::string& name) {
    const std::string entry = "/sys/class/tty/" + name;
    for (int i = 0; i < 150 && access(entry.c_str(), F_OK) != 0; ++i) usleep(100000);
}

// unplug PORT NAME: one process through an unplug and a replug of the device behind PORT,
// the tty NAME: a read waiting when it goes, a listing without it, a listing with it back,
// then (the runner names the new number and readies the far end) an open of the new number
// and a write in flight when it goes again.
int Unplug(int argc, char** argv) {
    if (argc < 4) return 2;
    const QEV_UART_PARAMS keep{};
    std::int32_t status = -1;
    HANDLE h = OpenPort(std::atoi(argv[2]), keep);
    if (!Usable(h)) return 1;
    SayReading();
    std::vector<unsigned char> bytes;
    const Clock::time_point start = Clock::now();
    try {
        QEV_UART_Read(h, &bytes);
        Say("RETURNED count=" + std::to_string(bytes.size()));
    } catch (const wexception& e) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        Say("RAISED ms=" + std::to_string(ms) + " " + Narrow(e.what()));
    }
    ClosePort(h);
    Say("LISTING");
    QEV_UART_List(&status);
    Say("LISTED status=" + std::to_string(status));
    Say("REPLUG");
    AwaitRunner();
    WaitForTty(argv[3]);
    QEV_UART_List(&status);
    Say("LISTED status=" + std::to_string(status));
    const int again = std::atoi(AwaitRunner().c_str());
    h = OpenPort(again, keep);
    if (!Usable(h)) return 1;
    AwaitRunner();  // the runner readies the far end
    Say("WRITING");
    if (WritePattern(h, 64u << 20)) Say("SENT all");
    ClosePort(h);
    return 0;
}

// The library's one-second pause after a read, timed where it sleeps: this program's
// clock_nanosleep comes before the C library's for the whole process.
std::atomic<long long> g_sleptMicroseconds{0};

// latency PORT DEVICE SAMPLES [SETTINGS]: for each sample, a read that the runner answers with
// a burst, then one byte straight back on the library's descriptor once the read returns;
// then as many raw echoes (poll, read, the byte back) for the way there and back alone.
int Latency(int argc, char** argv) {
    Options o;
    if (argc < 5 || !ParseOptions(argc, argv, 5, o)) return 2;
    HANDLE h = OpenPort(std::atoi(argv[2]), o.params);
    const int fd = probe::LibraryDescriptor(argv[3]);
    if (!Usable(h) || fd < 0) return 1;
    const int samples = std::atoi(argv[4]);
    const char back = '!';
    for (int i = 0; i < samples; ++i) {
        std::vector<unsigned char> bytes;
        g_sleptMicroseconds = 0;
        Say("LAT-READY");
        QEV_UART_Read(h, &bytes);
        if (write(fd, &back, 1) != 1) return 1;
        Say("LAT slept_us=" + std::to_string(g_sleptMicroseconds.load()) + " bytes=" + std::to_string(bytes.size()));
    }
    for (int i = 0; i < samples; ++i) {
        Say("ECHO-READY");
        pollfd in{fd, POLLIN, 0};
        unsigned char burst[1024];
        if (poll(&in, 1, -1) != 1 || read(fd, burst, sizeof burst) <= 0 || write(fd, &back, 1) != 1) return 1;
        Say("ECHO");
    }
    ClosePort(h);
    return 0;
}

// far DEVICE send N [--after FILE] | far DEVICE recv N [--on-signal]: the far end of a line
// whose other end is in this guest (the USB gadget's tty), raw, with no library. "send"
// writes N pattern bytes of every value, once FILE exists when given; "recv" reads N bytes
// of the seven-bit pattern (for at most 60 s), after SIGUSR1 when asked: until then the line
// is open and not read, so that the sender is held.
int Far(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string mode = argv[3];
    const std::size_t total = std::strtoul(argv[4], nullptr, 10);
    const std::string option = argc > 5 ? argv[5] : "";
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const int fd = open(argv[2], O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0) {
        std::perror("far");
        return 1;
    }
    cfmakeraw(&t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        std::perror("far");
        return 1;
    }
    Say("FAR-OPEN");
    if (const char* ready = std::getenv("QEV_PROBE_READY")) {
        const int mark = open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (mark >= 0) close(mark);
    }
    if (mode == "send") {
        if (option == "--after" && argc > 6) {
            for (int i = 0; i < 600 && access(argv[6], F_OK) != 0; ++i) usleep(100000);
        }
        std::vector<unsigned char> bytes(total);
        for (std::size_t i = 0; i < total; ++i) bytes[i] = PatternByte(i, false);
        std::size_t sent = 0;
        while (sent < total) {
            const ssize_t n = write(fd, bytes.data() + sent, total - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        tcdrain(fd);
        Say("FAR-SENT " + std::to_string(sent));
        close(fd);
        return sent == total ? 0 : 1;
    }
    if (option == "--on-signal") {
        int signal = 0;
        sigwait(&usr1, &signal);
    }
    std::vector<unsigned char> bytes;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (bytes.size() < total && Clock::now() < deadline) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 200) <= 0) continue;
        unsigned char chunk[4096];
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, total - bytes.size()));
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    Say("FAR-GOT " + Received(bytes, true));
    close(fd);
    return 0;
}

// The DTR and RTS levels the serial core drives on ttyS<index>, as /proc/tty/driver/serial
// shows them to root ("1: uart:16550A port:000002F8 irq:3 tx:0 rx:0 RTS|DTR"), read without
// opening the port: an open would hold it, and the library refuses a port another program has
// open. -1 when the line is not there.
int DrivenLines(const std::string& index) {
    const int fd = open("/proc/tty/driver/serial", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    const std::string head = "\n" + index + ": ";
    const std::size_t at = ("\n" + text).find(head);
    if (at == std::string::npos) return -1;
    // The levels are words of their own, joined by '|' after a blank.
    std::string line = text.substr(at, text.find('\n', at) - at);
    for (char& c : line) c = c == '|' ? ' ' : c;
    line += ' ';
    return (line.find(" DTR ") != std::string::npos ? TIOCM_DTR : 0) |
           (line.find(" RTS ") != std::string::npos ? TIOCM_RTS : 0);
}

// watch DEVICE N: the DTR and RTS levels of the 8250 port DEVICE (/dev/ttySn), a
// "@@LINES dtr=D rts=R" line for the first level and each change, until N have been printed
// or 120 s have passed.
int Watch(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string device = argv[2];
    const std::size_t digits = device.find_first_of("0123456789");
    if (digits == std::string::npos || DrivenLines(device.substr(digits)) < 0) {
        Say("LINES error=not a serial core port: " + device);
        return 1;
    }
    const std::string index = device.substr(digits);
    const int wanted = std::atoi(argv[3]);
    int seen = 0;
    int last = -1;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    while (seen < wanted && Clock::now() < end) {
        const int now = DrivenLines(index);
        if (now >= 0 && now != last) {
            Say(std::string("LINES dtr=") + ((now & TIOCM_DTR) ? "1" : "0") +
                " rts=" + ((now & TIOCM_RTS) ? "1" : "0"));
            last = now;
            ++seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen == wanted ? 0 : 1;
}

// as UID COMMAND...: runs COMMAND as that user, in no group.
int As(int argc, char** argv) {
    if (argc < 4) return 2;
    const uid_t uid = static_cast<uid_t>(std::atoi(argv[2]));
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
        std::perror("as");
        return 1;
    }
    execvp(argv[3], argv + 3);
    std::perror("exec");
    return 127;
}

}  // namespace

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* asked, timespec* left) {
    const Clock::time_point start = Clock::now();
    const long result = syscall(SYS_clock_nanosleep, clock, flags, asked, left);
    g_sleptMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    return result == 0 ? 0 : errno;  // the error itself, as clock_nanosleep answers
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold") return Hold(argc, argv);
    if (command == "send") return Send(argc, argv);
    if (command == "recv") return Receive(argc, argv);
    if (command == "unplug") return Unplug(argc, argv);
    if (command == "latency") return Latency(argc, argv);
    if (command == "as") return As(argc, argv);
    if (command == "far") return Far(argc, argv);
    if (command == "watch") return Watch(argc, argv);
    std::fprintf(stderr, "usage: qev-probe hold|send|recv|unplug|latency|as|far|watch ...\n");
    return 2;
}
