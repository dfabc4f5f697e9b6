// What qev-uart reads of a listed port itself, beside the library's block: on Linux from
// sysfs, on Windows from SetupAPI. One implementation per platform.
#pragma once

#include "library_lines.h"

#include <string>

namespace host {

struct DeviceDetails {
    std::string description;
    std::string manufacturer;
    std::string vendorId;  // four hexadecimal digits, as the device gives them
    std::string productId;
    std::string serialNumber;
    std::string location;
};

// Empty fields for what the system does not tell.
DeviceDetails ReadDeviceDetails(const ListedPort& port);

}  // namespace host
