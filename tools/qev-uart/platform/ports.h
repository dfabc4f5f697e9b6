// What the system tells of its ports beyond the library's lines: how it names and guards them,
// and what qev-uart reads of a listed port itself beside the library's block (on Linux from
// sysfs, on Windows from SetupAPI). One implementation per platform.
#pragma once

#include "core/failure_words.h"
#include "core/library_lines.h"
#include "core/list_details.h"

#include <string>

namespace host {

// Why opening the device at `path` was refused with "access denied".
AccessRefusal WhyAccessDenied(const std::string& path);

// Whether port names and device paths are the same in upper and lower case.
bool PortNamesIgnoreCase();

// What the system tells of the port beside the library's block.
DeviceDetails ReadDeviceDetails(const ListedPort& port);

}  // namespace host
