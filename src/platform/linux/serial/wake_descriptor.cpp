#include "platform/posix/kernel/kernel.h"

#include "platform/posix/base/descriptors.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kernel {

posix::UniqueFd OpenWakeDescriptor() {
    // Eight bytes printed to a closed standard output would raise it for good.
    const posix::StandardNumbersHeld held;
    return posix::UniqueFd(posix::OffStandardStreams(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
}

void RaiseWake(int fd) {
    const std::uint64_t one = 1;
    // An eventfd takes this write unless its counter is full, which one write cannot make it.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace kernel
