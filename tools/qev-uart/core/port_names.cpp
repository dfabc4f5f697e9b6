/*
 * Reads PORT as a number, or finds it in a listing by path or name. A PORT written as a number but
 * out of range stays marked as written, so a caller can tell it from a name.
 */
#include "core/port_names.h"

#include "core/decimal.h"

namespace host {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Same(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ignoreCase ? Lower(a[i]) != Lower(b[i]) : a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

PortNumber ReadPortNumber(std::string_view port) {
    std::string_view digits = port;
    // A sign makes no port number, though it is written as one: +3 is not taken for 3.
    const bool signed_ = !digits.empty() && (digits[0] == '-' || digits[0] == '+');
    if (signed_) digits.remove_prefix(1);
    const std::optional<std::uint64_t> value = ParseDecimal(digits);
    if (!value && digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    // A lone sign, or an empty PORT, gets past the test above, since no character in it is other
    // than a digit.
    if (digits.empty()) return {};
    PortNumber result;
    result.written = true;
    // "0", "+3" and "2147483648" all end with written set and number empty.
    if (value && !signed_ && *value >= 1 && *value <= INT32_MAX) result.number = static_cast<std::int32_t>(*value);
    return result;
}

std::optional<std::int32_t> FindListedPort(const std::vector<ListedPort>& ports, std::string_view port,
                                           bool ignoreCase) {
    // The first match wins; the bound keeps i + 1 within int32_t.
    for (std::size_t i = 0; i < ports.size() && i < INT32_MAX; ++i) {
        if (Same(ports[i].path, port, ignoreCase) ||
            (!ports[i].name.empty() && Same(ports[i].name, port, ignoreCase))) {
            return static_cast<std::int32_t>(i + 1);
        }
    }
    return std::nullopt;
}

}  // namespace host
