// Descriptors the backend opens stay off the standard streams' numbers, which a host that
// closed a stream leaves free.
#include "platform/posix/base/descriptors.h"
#include "posix/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Exit codes tell what went wrong: the streams are closed, nothing can be printed.
int MovedOffEachFreedNumber() {
    for (int stream = 0; stream <= 2; ++stream) {
        ::close(stream);
        const int moved = posix::OffStandardStreams(::open("/dev/null", O_RDONLY));
        if (moved <= 2) return 10 + stream;
        if ((::fcntl(moved, F_GETFD) & FD_CLOEXEC) == 0) return 20 + stream;
        if (::fcntl(stream, F_GETFD) != -1) return 30 + stream;  // the original is not left behind
        ::close(moved);
        if (::open("/dev/null", O_RDONLY) != stream) return 40 + stream;  // keep it taken for the next round
    }
    const int high = ::open("/dev/null", O_RDONLY);
    if (posix::OffStandardStreams(high) != high) return 50;
    errno = EMFILE;
    if (posix::OffStandardStreams(-1) != -1 || errno != EMFILE) return 51;
    return 0;
}

TEST(Descriptors, AreMovedOffTheStandardStreamsNumbers) {
    const auto run = testsupport::RunChild(testsupport::ChildConsole::Redirected, MovedOffEachFreedNumber);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// With all three standard streams closed, a pipe's ends take none of their numbers, and it
// still carries a byte from one end to the other.
int PipeOffTheFreedNumbers() {
    for (int stream = 0; stream <= 2; ++stream) ::close(stream);
    int ends[2] = {-1, -1};
    if (!posix::PipeOffStandardStreams(ends)) return 10;
    if (ends[0] <= 2 || ends[1] <= 2) return 11;
    for (const int end : ends) {
        if ((::fcntl(end, F_GETFD) & FD_CLOEXEC) == 0) return 12;
    }
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1) return 20 + stream;
    }
    char byte = 'x';
    if (::write(ends[1], &byte, 1) != 1 || ::read(ends[0], &byte, 1) != 1 || byte != 'x') return 30;
    return 0;
}

TEST(Descriptors, PipesAreMadeOffTheStandardStreamsNumbers) {
    const auto run = testsupport::RunChild(testsupport::ChildConsole::Redirected, PipeOffTheFreedNumbers);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// An open made while all three streams are closed: its descriptor is above them, the
// numbers are free again afterwards, and a failure keeps its own errno.
int OpenedOffTheFreedNumbers() {
    for (int stream = 0; stream <= 2; ++stream) ::close(stream);
    const int fd = posix::OpenOffStandardStreams("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd <= 2) return 10;
    if (posix::OpenOffStandardStreams("/nonexistent/node", O_RDONLY) != -1 || errno != ENOENT) return 11;
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1) return 20 + stream;
    }
    return 0;
}

TEST(Descriptors, OpensAreMadeOffTheStandardStreamsNumbers) {
    const auto run = testsupport::RunChild(testsupport::ChildConsole::Redirected, OpenedOffTheFreedNumbers);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
