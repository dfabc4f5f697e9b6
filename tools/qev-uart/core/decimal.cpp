/*
 * Accumulates the value digit by digit and gives nothing at the first character or overflow that
 * breaks the rule.
 */
#include "core/decimal.h"

namespace host {

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value * 10 + digit cannot wrap.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace host
