// The roots the backend's configuration-manager calls read, as the benchmark chose them, in
// place of the machine's /sys and /dev.
#include "chosen_roots.h"

#include "platform/linux/devices/sysfs_roots.h"

namespace testsupport {
namespace {

posix::SysfsRoots& Roots() {
    static posix::SysfsRoots roots{"/sys", "/dev"};
    return roots;
}

}  // namespace

void UseSysfsRoots(const posix::SysfsRoots& roots) { Roots() = roots; }

}  // namespace testsupport

namespace posix {

const SysfsRoots& ConfiguredRoots() { return testsupport::Roots(); }

}  // namespace posix
