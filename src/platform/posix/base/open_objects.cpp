#include "platform/posix/base/open_objects.h"

#include <pthread.h>

namespace posix {
namespace {

std::mutex openObjects;

void Take() { openObjects.lock(); }

void Give() { openObjects.unlock(); }

}  // namespace

std::unique_lock<std::mutex> LockOpenObjects() {
    // fork() holds the lock while it copies the process, so that the child's copy is not held
    // by a thread the child does not have. Registered before the first object exists, which
    // is the first caller's; the C library drops the handlers when the library is unloaded.
    [[maybe_unused]] static const bool forkHoldsIt = ::pthread_atfork(Take, Give, Give) == 0;
    return std::unique_lock<std::mutex>(openObjects);
}

}  // namespace posix
