/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a decoder takes the next one from
 * the input and an appender encodes it into a sink. A sink is whatever has push_back, so the same
 * templates fill a string, write to raw storage or merely count. That is why a counted length
 * matches the units written afterwards for the same input. Strictness is decided between the two
 * steps, where an invalid sequence either ends the conversion or becomes U+FFFD.
 */
#include "platform/posix/base/utf.h"

namespace posix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Where converted units go: a string, the caller's storage, or only a count.
template <class Unit>
struct Into {
    // Moves on with each unit and knows no end: the storage must already have room for the whole
    // result.
    Unit* next;
    void push_back(Unit unit) { *next++ = unit; }
};

struct Count {
    std::size_t units = 0;
    template <class Unit>
    void push_back(Unit) {
        ++units;
    }
};

template <class Out>
void AppendUtf16(char32_t cp, Out& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<WCHAR>(cp));
    } else {
        // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its lower ten 0x200 give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    }
}

template <class Out>
void AppendUtf8(char32_t cp, Out& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: 4, 6 and 6 bits.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one sequence at `in[i]`, advancing `i` past it. An invalid sequence is consumed up
// to its maximal valid prefix (at least one byte), as Unicode recommends for replacement.
bool DecodeUtf8(std::string_view in, std::size_t& i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    int trail;
    // The range allowed for the next trail byte. Some leads narrow it for the first one, which
    // rules out overlong forms (E0, F0) and values above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        // A stray trail byte, C0, C1 or anything from F5 up: only this byte is consumed.
        return false;
    }
    for (int k = 0; k < trail; ++k) {
        if (i >= in.size()) return false;
        const unsigned char b = byte(i);
        // The refused byte is not consumed, since it may start a sequence itself: E2 82 41 gives
        // one U+FFFD, then "A".
        if (b < lo || b > hi) return false;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
        ++i;
    }
    return true;
}

template <class Out>
bool Utf8ToUtf16Into(std::string_view in, bool strict, Out& out) {
    for (std::size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!DecodeUtf8(in, i, cp)) {
            // The sink keeps what was converted before the invalid sequence.
            if (strict) return false;
            cp = kReplacement;
        }
        AppendUtf16(cp, out);
    }
    return true;
}

// Hands each code point of `in` to `take`; an unpaired surrogate is invalid.
template <class Take>
bool DecodeUtf16(std::basic_string_view<WCHAR> in, bool strict, Take take) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        // A high surrogate at the end of the input, or without a low one after it, falls through
        // to the unpaired case.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(in[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return false;
            cp = kReplacement;
        }
        take(cp);
    }
    return true;
}

template <class Out>
bool Utf16ToUtf8Into(std::basic_string_view<WCHAR> in, bool strict, Out& out) {
    return DecodeUtf16(in, strict, [&out](char32_t cp) { AppendUtf8(cp, out); });
}

}  // namespace

bool Utf8ToUtf16(std::string_view in, bool strict, WString& out) {
    out.clear();
    // Enough for any input: no UTF-8 sequence gives more units than it has bytes.
    out.reserve(in.size());
    return Utf8ToUtf16Into(in, strict, out);
}

bool Utf16ToUtf8(std::basic_string_view<WCHAR> in, bool strict, std::string& out) {
    out.clear();
    // Only a starting size: a unit can need three bytes, and the string then grows.
    out.reserve(in.size());
    return Utf16ToUtf8Into(in, strict, out);
}

std::optional<std::size_t> Utf8ToUtf16Length(std::string_view in, bool strict) {
    Count count;
    if (!Utf8ToUtf16Into(in, strict, count)) return std::nullopt;
    return count.units;
}

std::optional<std::size_t> Utf16ToUtf8Length(std::basic_string_view<WCHAR> in, bool strict) {
    Count count;
    if (!Utf16ToUtf8Into(in, strict, count)) return std::nullopt;
    return count.units;
}

// Input that passed a strict length check converts alike either way.
void Utf8ToUtf16(std::string_view in, WCHAR* out) {
    Into<WCHAR> into{out};
    Utf8ToUtf16Into(in, false, into);
}

std::size_t Utf16ToUtf8(std::basic_string_view<WCHAR> in, char* out) {
    Into<char> into{out};
    Utf16ToUtf8Into(in, false, into);
    return static_cast<std::size_t>(into.next - out);
}

std::wstring Utf16ToWide(std::basic_string_view<WCHAR> in) {
    std::wstring wide;
    wide.reserve(in.size());
    // A surrogate pair arrives here as one code point, so it makes one wide character.
    DecodeUtf16(in, false, [&wide](char32_t cp) { wide.push_back(static_cast<wchar_t>(cp)); });
    return wide;
}

}  // namespace posix
