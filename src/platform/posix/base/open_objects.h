// The one lock of the handle tables. It guards what this load of the library has open, the
// ports by their descriptor and the events, for the few instructions that find, add or take
// out one: no call that can wait is made under it.
#pragma once

#include <mutex>

namespace posix {

// The lock, held until the returned object goes. A child made by fork() finds it free, even
// where another thread of its parent held it at the fork.
std::unique_lock<std::mutex> LockOpenObjects();

}  // namespace posix
