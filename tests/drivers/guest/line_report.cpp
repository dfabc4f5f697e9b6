/*
 * Describes a tty's current settings through a descriptor this process already holds. The
 * descriptor is found by matching the links in /proc/self/fd against the device path; termios,
 * modem lines and speed are then read from it and joined into one line. It is only borrowed, so it
 * must not be closed here.
 */
#include "line_report.h"

#include "line_speed.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace probe {
namespace {

const char* ParityOf(tcflag_t c) {
    if (!(c & PARENB)) return "none";
    // CMSPAR changes what PARODD selects, from odd or even to mark or space, so it is tested
    // first.
    if (c & CMSPAR) return (c & PARODD) ? "mark" : "space";
    return (c & PARODD) ? "odd" : "even";
}

int DataBitsOf(tcflag_t c) {
    switch (c & CSIZE) {
        case CS5: return 5;
        case CS6: return 6;
        case CS7: return 7;
        default: return 8;
    }
}

std::string Flag(const char* name, bool on) { return std::string(" ") + name + (on ? "=1" : "=0"); }

}  // namespace

int LibraryDescriptor(const std::string& devicePath) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    int found = -1;
    while (dirent* entry = readdir(fds)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator; the zeroed array and the byte held back supply it.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // The path must be the one the kernel shows: a symbolic link to the device would not
        // match. Among several matches the last one listed wins.
        if (n > 0 && devicePath == target) found = std::atoi(entry->d_name);
    }
    closedir(fds);
    return found;
}

std::string LineReport(const std::string& devicePath) {
    const int fd = LibraryDescriptor(devicePath);
    if (fd < 0) return "error=not-open";
    termios t{};
    int lines = 0;
    // Asked before tcgetattr, so that the errno reported below is tcgetattr's. If this fails, only
    // the modem line words are left out.
    const bool haveLines = ioctl(fd, TIOCMGET, &lines) == 0;
    if (tcgetattr(fd, &t) != 0) return std::string("error=") + std::strerror(errno);
    std::string text = "data=" + std::to_string(DataBitsOf(t.c_cflag)) + " parity=" + ParityOf(t.c_cflag) +
                       " stop=" + ((t.c_cflag & CSTOPB) ? (DataBitsOf(t.c_cflag) == 5 ? "1.5" : "2") : "1") +
                       " baud=" + std::to_string(OutputSpeed(fd));
    text += Flag("inpck", t.c_iflag & INPCK) + Flag("crtscts", t.c_cflag & CRTSCTS) + Flag("ixon", t.c_iflag & IXON) +
            Flag("ixoff", t.c_iflag & IXOFF);
    text += " vstart=" + std::to_string(t.c_cc[VSTART]) + " vstop=" + std::to_string(t.c_cc[VSTOP]);
    if (haveLines) {
        text += Flag("dtr", lines & TIOCM_DTR) + Flag("rts", lines & TIOCM_RTS) + Flag("cts", lines & TIOCM_CTS) +
                Flag("dsr", lines & TIOCM_DSR);
    }
    return text;
}

}  // namespace probe
