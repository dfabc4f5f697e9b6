/*
 * Hands out one function-local static pair, so the pointer TtyClass keeps outlives the call.
 */
#include "platform/linux/devices/sysfs_roots.h"

namespace linux_os {

const SysfsRoots& ConfiguredRoots() {
    static const SysfsRoots roots{"/sys", "/dev"};
    return roots;
}

}  // namespace linux_os
