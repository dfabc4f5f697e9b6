// A pseudo-terminal of the program's own, put in place of a redirected standard stream for
// the library while the program keeps the stream itself.
#include "platform/streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace host {
namespace {

int FdOf(Stream stream) {
    switch (stream) {
        case Stream::Input: return STDIN_FILENO;
        case Stream::Output: return STDOUT_FILENO;
        case Stream::Errors: return STDERR_FILENO;
    }
    return STDERR_FILENO;
}

std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool IsTerminal(Stream stream) { return isatty(FdOf(stream)) != 0; }

std::string ReadStandardInput() {
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error("standard input cannot be read (" + Why("read") + ")");
        if (got == 0) return text;
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

LibraryTerminal::LibraryTerminal(Stream stream) : stream_(stream) {
    const int fd = FdOf(stream);
    // A real terminal is left in place: saved_ and master_ stay -1, problem_ stays empty so
    // Ready() holds, and the destructor has nothing to undo.
    if (isatty(fd) != 0) return;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        problem_ = Why("posix_openpt");
        return;
    }
    // The slave can be opened only after grantpt and unlockpt; a failure in any step leaves slave
    // at -1, and errno still tells which error it was.
    const char* slavePath = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int slave = slavePath != nullptr ? open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) {
        problem_ = Why("opening a pseudo-terminal");
        close(master);
        return;
    }
    saved_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // A failure here doesn't return early: saved_ goes back to -1, so the destructor won't restore
    // from a closed descriptor, while master_ is still kept for it to close.
    if (saved_ < 0 || dup2(slave, fd) < 0) {
        problem_ = Why("dup2");
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
    }
    close(slave);
    // With its master closed the terminal would hang up, and answer nothing but errors.
    master_ = master;
}

LibraryTerminal::~LibraryTerminal() {
    // The program's stream goes back before the master closes, so the descriptor never leads to a
    // terminal that has hung up.
    if (saved_ >= 0) {
        dup2(saved_, FdOf(stream_));
        close(saved_);
    }
    if (master_ >= 0) close(master_);
}

bool LibraryTerminal::WriteData(std::string_view bytes) {
    // With no stream moved aside, standard output still leads where it did and is written
    // directly.
    const int fd = saved_ >= 0 ? saved_ : STDOUT_FILENO;
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        // A pipe may take only part of the data: if 4 of 10 bytes go out, the loop carries on with
        // the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace host
