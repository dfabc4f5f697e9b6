// Standard output into a pipe with dup2, drained by a thread.
#include "platform/stdout_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace host {
namespace {

// Points descriptor 1 at a pipe while a reader thread gathers the bytes in text_, then puts the
// old target back. Finish() reads text_ only after joining that thread, so the string needs no
// lock.
[[noreturn]] void Refuse(const char* what) {
    throw std::runtime_error(std::string("standard output cannot be taken (") + what + ": " + std::strerror(errno) +
                             ")");
}

}  // namespace

StdoutCapture::StdoutCapture() {
    // Text buffered before the capture goes to the old target, not into the pipe.
    std::fflush(stdout);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) Refuse("pipe");
    saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
        // close() may change errno, which Refuse() puts in its message.
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        if (saved_ >= 0) close(saved_);
        errno = error;
        Refuse("dup2");
    }
    // With this copy left open, the reader would never see the pipe's end and Finish() would hang
    // in join().
    close(ends[1]);
    read_ = ends[0];
    reader_ = std::thread([this] {
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(read_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            text_.append(chunk, static_cast<std::size_t>(got));
        }
    });
}

StdoutCapture::~StdoutCapture() { Finish(); }

std::string StdoutCapture::Finish() {
    if (saved_ < 0) return text_;
    std::fflush(stdout);
    // The pipe's last writing end closes here, so the reader sees its end.
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    reader_.join();
    close(read_);
    read_ = -1;
    return text_;
}

}  // namespace host
