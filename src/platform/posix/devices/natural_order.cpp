/*
 * Orders names by walking both at once, comparing digit runs as numbers and other characters as
 * bytes. The first difference decides; names that show none are settled by length, then by plain
 * comparison.
 */
#include "platform/posix/devices/natural_order.h"

namespace posix {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRunEnd(std::string_view s, std::size_t from) {
    while (from < s.size() && IsDigit(s[from])) ++from;
    return from;
}

// Negative, zero or positive as the numeric value of `a` is below, equal to or above `b`.
int CompareNumbers(std::string_view a, std::string_view b) {
    // A run of zeros becomes empty, so "0" and "000" are equal.
    const auto significant = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    const std::string_view x = significant(a);
    const std::string_view y = significant(b);
    // Without leading zeros the longer number is the larger, as 10 is over 9, so nothing is
    // converted to an integer.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t endA = DigitRunEnd(a, i);
            const std::size_t endB = DigitRunEnd(b, j);
            const int order = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j));
            if (order != 0) return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        // Plain char may be signed, which would put bytes above 0x7F before ASCII.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i >= a.size();  // a prefix comes first
    // Reached by equal names and by pairs such as "tty01" and "tty1", where the zero sorts first.
    return a < b;
}

}  // namespace posix
