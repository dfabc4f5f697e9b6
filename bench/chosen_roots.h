// Points the configuration-manager calls at a synthetic sysfs and device tree.
#pragma once

#include "platform/linux/devices/sysfs_scan.h"

namespace testsupport {

void UseSysfsRoots(const linux_os::SysfsRoots& roots);

}  // namespace testsupport
