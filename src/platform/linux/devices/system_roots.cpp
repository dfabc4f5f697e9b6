/*
 * Hands callers one shared, constant pair of roots.
 */
#include "platform/linux/devices/sysfs_roots.h"

namespace posix {

const SysfsRoots& ConfiguredRoots() {
    // Static, so the returned reference outlives the call.
    static const SysfsRoots roots{"/sys", "/dev"};
    return roots;
}

}  // namespace posix
