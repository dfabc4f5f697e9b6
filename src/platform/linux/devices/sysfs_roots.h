// Where the configuration-manager calls look for serial ttys. The shipped library links
// system_roots.cpp (the machine's /sys and /dev); the benchmarks link roots of their own,
// which point the same calls at a synthetic tree.
#pragma once

#include "platform/linux/devices/sysfs_scan.h"

namespace linux_os {

const SysfsRoots& ConfiguredRoots();

}  // namespace linux_os
