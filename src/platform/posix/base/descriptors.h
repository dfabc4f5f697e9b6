// What every descriptor the backend opens goes through.
#pragma once

namespace posix {

// `fd` when it is above the standard streams' numbers, or a duplicate of it that is (with
// close-on-exec), the original closed; a failure (-1) passes through with its errno. A host
// that runs with a standard stream closed leaves 0, 1 or 2 free for the next open: a port
// given that number would take the console calls meant for the stream, and every line
// printed on it.
int OffStandardStreams(int fd);

// A pipe, close-on-exec, with both ends above the standard streams' numbers; false (with
// errno, and neither end left open) when it cannot be had.
bool PipeOffStandardStreams(int ends[2]);

}  // namespace posix
