// SHA-1, the digest that name-based GUIDs (version 5) are made of. Used for identity, not
// for security.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace posix {

// The digest of the pieces one after another, as of one string: no copy is made of them.
std::array<std::uint8_t, 20> Sha1(const std::string_view* pieces, std::size_t count);
inline std::array<std::uint8_t, 20> Sha1(std::string_view data) { return Sha1(&data, 1); }

}  // namespace posix
