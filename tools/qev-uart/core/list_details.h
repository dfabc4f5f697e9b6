// list -v and list --json: the library's blocks with what qev-uart reads of each port itself.
#pragma once

#include "core/library_lines.h"

#include <string>
#include <vector>

namespace host {

// What qev-uart reads of a listed port itself; empty fields for what the system does not tell.
struct DeviceDetails {
    std::string description;
    std::string manufacturer;
    std::string vendorId;  // four hexadecimal digits, as the device gives them
    std::string productId;
    std::string serialNumber;
    std::string location;
};

struct DetailedPort {
    ListedPort listed;
    DeviceDetails details;
};

// The library's block, and below it, marked as qev-uart's own reading, the details known.
std::string DetailedBlock(const DetailedPort& port);

// A JSON array, one object a port, numbered as the blocks are.
std::string ListingJson(const std::vector<DetailedPort>& ports);

}  // namespace host
