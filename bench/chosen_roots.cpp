// The roots the backend's configuration-manager calls read, as the benchmark chose them, in
// place of the machine's /sys and /dev.
#include "chosen_roots.h"

#include "platform/linux/devices/sysfs_roots.h"

namespace testsupport {
namespace {

linux_os::SysfsRoots& Roots() {
    static linux_os::SysfsRoots roots{"/sys", "/dev"};
    return roots;
}

}  // namespace

void UseSysfsRoots(const linux_os::SysfsRoots& roots) { Roots() = roots; }

}  // namespace testsupport

namespace linux_os {

const SysfsRoots& ConfiguredRoots() { return testsupport::Roots(); }

}  // namespace linux_os
