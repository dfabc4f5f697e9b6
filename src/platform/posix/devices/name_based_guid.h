// Name-based GUIDs (SHA-1, version 5): the same namespace and name always give the same id,
// so an id made from a device's identity survives reboots and re-plugging.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace posix {

// The name may come in pieces, at most kMaxNamePieces, hashed as if joined.
constexpr std::size_t kMaxNamePieces = 7;
GUID NameBasedGuid(const GUID& nameSpace, const std::string_view* name, std::size_t count);
inline GUID NameBasedGuid(const GUID& nameSpace, std::string_view name) { return NameBasedGuid(nameSpace, &name, 1); }

// The 16 bytes of a GUID as the platform keeps it in memory: the three leading fields
// little-endian, then the eight bytes as they are.
std::array<std::uint8_t, 16> GuidBytes(const GUID& guid);

bool SameGuid(const GUID& a, const GUID& b);

}  // namespace posix
