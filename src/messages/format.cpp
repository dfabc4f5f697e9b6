/*
 * Expands a printf-style format in one pass over its characters, taking typed arguments in order
 * as conversions ask for them. The output string is sized beforehand from the format and
 * arguments. A mismatch stops the pass with false and leaves the text written so far in the
 * output, which FormatBounded relies on when it copies what fits.
 */
#include "messages/format.h"

#include <algorithm>

namespace messages {
namespace {

template <class CharT>
void AppendNumber(std::uint32_t value, unsigned base, bool negative, std::basic_string<CharT>& out) {
    // The longest 32-bit number is 4294967295, ten digits in base 10, so twelve places suffice.
    CharT digits[12];
    std::size_t n = 0;
    // Digits come out lowest first and are pushed in reverse: 26 in base 16 gives 'a', then '1',
    // and reads "1a". Testing at the end makes 0 print as "0".
    do {
        const unsigned d = value % base;
        digits[n++] = static_cast<CharT>(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= base;
    } while (value != 0);
    if (negative) out.push_back(static_cast<CharT>('-'));
    while (n > 0) out.push_back(digits[--n]);
}

template <class CharT>
void AppendText(const WCHAR* text, std::basic_string<CharT>& out) {
    static const WCHAR kNull[] = QEV_W("(null)");
    for (const WCHAR* p = text != nullptr ? text : kNull; *p != 0; ++p) out.push_back(static_cast<CharT>(*p));
}

// Room for the whole text: the format's own length, every text argument's, and the digits
// of a number at most, so that the text is written into one allocation.
template <class CharT>
std::size_t MostUnits(const CharT* format, const FormatArg* args, std::size_t count) {
    std::size_t units = std::char_traits<CharT>::length(format);
    for (const FormatArg* a = args; a != args + count; ++a) {
        // Eleven units cover a sign and ten digits, and also the six of "(null)" for a null text.
        units += a->kind == FormatArg::Kind::Text && a->text != nullptr ? std::char_traits<WCHAR>::length(a->text) : 11;
    }
    return units;
}

}  // namespace

template <class CharT>
bool FormatText(const CharT* format, const FormatArg* args, std::size_t count, std::basic_string<CharT>& out) {
    out.clear();
    out.reserve(MostUnits(format, args, count));
    const FormatArg* next = args;
    const FormatArg* const end = args + count;
    const auto take = [&](FormatArg::Kind kind) -> const FormatArg* {
        // An argument is consumed only when its kind matches the conversion.
        if (next == end || next->kind != kind) return nullptr;
        return next++;
    };
    for (const CharT* p = format; *p != 0; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        // After a lone '%' at the end this reads the terminating zero, and the last branch returns
        // before the loop could step past it.
        const CharT c = *++p;
        if (c == '%') {
            out.push_back(c);
        } else if (c == 's' && sizeof(CharT) == sizeof(WCHAR)) {
            const FormatArg* a = take(FormatArg::Kind::Text);
            if (a == nullptr) return false;
            AppendText(a->text, out);
        } else if (c == 'x') {
            const FormatArg* a = take(FormatArg::Kind::Number);
            if (a == nullptr) return false;
            AppendNumber(a->number, 16, false, out);
        } else if (c == 'd') {
            const FormatArg* a = take(FormatArg::Kind::Number);
            if (a == nullptr) return false;
            const auto value = static_cast<std::int32_t>(a->number);
            // Negating in unsigned arithmetic also works for the lowest value: -2147483648 is
            // stored as 0x80000000, and 0u minus that is 2147483648, which a signed negation could
            // not hold.
            const std::uint32_t magnitude = value < 0 ? 0u - a->number : a->number;
            AppendNumber(magnitude, 10, value < 0, out);
        } else if (c == 'l' && p[1] == 'u') {
            ++p;
            const FormatArg* a = take(FormatArg::Kind::Number);
            if (a == nullptr) return false;
            AppendNumber(a->number, 10, false, out);
        } else {
            return false;  // includes a lone '%' at the end
        }
    }
    // Arguments left over are ignored.
    return true;
}

// The template body is visible only here, so other sources link against these two instantiations.
template bool FormatText<WCHAR>(const WCHAR*, const FormatArg*, std::size_t, WString&);
template bool FormatText<char>(const char*, const FormatArg*, std::size_t, std::string&);

int FormatBounded(WCHAR* buffer, std::size_t limit, const WCHAR* format, std::initializer_list<FormatArg> args) {
    WString text;
    const bool ok = FormatText(format, args, text);
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), limit), buffer);
    // Text of exactly `limit` characters counts as fitting, so a caller that needs a terminator
    // must keep one more unit for it.
    if (!ok || text.size() > limit) return -1;
    return static_cast<int>(text.size());
}

}  // namespace messages
