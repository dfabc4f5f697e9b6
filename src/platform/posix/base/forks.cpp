#include "platform/posix/base/forks.h"

#include <atomic>
#include <pthread.h>

namespace posix {
namespace {

std::atomic<unsigned> generation{0};

void CountFork() { generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

unsigned ForkGeneration() {
    // Registered before the first port exists, which is the first caller: a fork before that
    // forks no port. The C library drops the handler when the library is unloaded. Should it
    // find no memory to register it, every process counts as the first.
    [[maybe_unused]] static const bool counting = ::pthread_atfork(nullptr, nullptr, CountFork) == 0;
    return generation.load(std::memory_order_relaxed);
}

}  // namespace posix
