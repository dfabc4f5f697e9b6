// Standard output into a pipe of the C runtime, drained by a thread. Both ends are in text
// mode: the runtime's wide writers convert only on a text stream, and the reading end turns
// the CR LF line ends back into "\n".
#include "platform/stdout_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>

namespace host {
namespace {

constexpr unsigned kPipeSize = 64 * 1024;

[[noreturn]] void Refuse(const char* what) {
    throw std::runtime_error(std::string("standard output cannot be taken (") + what + ": " + std::strerror(errno) +
                             ")");
}

}  // namespace

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    int ends[2];
    if (_pipe(ends, kPipeSize, _O_TEXT | _O_NOINHERIT) != 0) Refuse("_pipe");
    saved_ = _dup(1);
    if (saved_ < 0 || _dup2(ends[1], 1) != 0) {
        const int error = errno;
        _close(ends[0]);
        _close(ends[1]);
        if (saved_ >= 0) _close(saved_);
        errno = error;
        Refuse("_dup2");
    }
    _close(ends[1]);
    read_ = ends[0];
    reader_ = std::thread([this] {
        char chunk[4096];
        for (;;) {
            const int got = _read(read_, chunk, sizeof chunk);
            if (got <= 0) return;
            text_.append(chunk, static_cast<std::size_t>(got));
        }
    });
}

StdoutCapture::~StdoutCapture() { Finish(); }

std::string StdoutCapture::Finish() {
    if (saved_ < 0) return text_;
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    saved_ = -1;
    reader_.join();
    _close(read_);
    read_ = -1;
    return text_;
}

}  // namespace host
