// What every descriptor the backend opens goes through.
#pragma once

namespace posix {

// `fd` when it is above the standard streams' numbers, or a duplicate of it that is (with
// close-on-exec), the original closed; a failure (-1) passes through with its errno. A host
// that runs with a standard stream closed leaves 0, 1 or 2 free for the next open: a port
// given that number would take the console calls meant for the stream, and every line
// printed on it.
int OffStandardStreams(int fd);

// While it lives, no standard stream's number is free: each that the host left closed is
// taken by a descriptor that reads and writes nothing (O_PATH: EBADF, as a closed one gives).
// A descriptor made meanwhile cannot have the number even for the moment before
// OffStandardStreams would move it, in which another thread printing to its closed standard
// output would write to it. errno passes through it unchanged.
class StandardNumbersHeld {
public:
    StandardNumbersHeld();
    ~StandardNumbersHeld();
    StandardNumbersHeld(const StandardNumbersHeld&) = delete;
    StandardNumbersHeld& operator=(const StandardNumbersHeld&) = delete;

private:
    int held_[3] = {-1, -1, -1};
};

// open(2) of `path` onto a number above the standard streams', from the first moment.
int OpenOffStandardStreams(const char* path, int flags);

// A pipe, close-on-exec, with both ends above the standard streams' numbers from the first
// moment; false (with errno, and neither end left open) when it cannot be had.
bool PipeOffStandardStreams(int ends[2]);

}  // namespace posix
