// Name-based GUIDs (SHA-1, version 5): the same namespace and name always give the same id,
// so an id made from a device's identity survives reboots and re-plugging.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace posix {

GUID NameBasedGuid(const GUID& nameSpace, std::string_view name);

// The 16 bytes of a GUID as the platform keeps it in memory: the three leading fields
// little-endian, then the eight bytes as they are.
std::array<std::uint8_t, 16> GuidBytes(const GUID& guid);

bool SameGuid(const GUID& a, const GUID& b);

}  // namespace posix
