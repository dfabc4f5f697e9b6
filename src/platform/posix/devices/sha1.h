// SHA-1, the digest that name-based GUIDs (version 5) are made of. Used for identity, not
// for security.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace posix {

std::array<std::uint8_t, 20> Sha1(std::string_view data);

}  // namespace posix
