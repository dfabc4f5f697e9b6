// Which process of a line of forks this is, without a system call.
#pragma once

namespace posix {

// A number that a forked child sees changed from its parent's before the child's first call
// after the fork, and that never changes in a process that only forks.
unsigned ForkGeneration();

}  // namespace posix
