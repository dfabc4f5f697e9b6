// Numbers on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// Plain decimal digits only (no sign, no blanks), up to 2^64 - 1.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

}  // namespace host
