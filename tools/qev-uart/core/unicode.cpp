/*
 * Converts between UTF-8 and UTF-16 and finds where text may be cut. The functions that read UTF-8
 * share one way of walking it: ClassifyLead tells what a first byte promises, and ValidRun counts
 * how much of that is there. A run shorter than promised means malformed or cut-off input, which
 * one caller replaces, another reports and the third holds back. Nothing is kept between calls.
 */
#include "core/unicode.h"

#include <cstdint>

namespace host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The sequence a lead byte starts: its length and the range its second byte must lie in
// (which rules out overlong forms, surrogates and values above U+10FFFF). Length 0: the
// byte cannot start a sequence.
struct LeadByte {
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

// The single values E0, ED, F0 and F4 narrow the second byte, and E0 is told apart before the
// general three-byte range, as ED is. For example, ED A0 would begin U+D800, a surrogate, so ED
// allows a second byte only up to 9F. C0 and C1 could only begin overlong forms and fall through
// to length 0.
LeadByte ClassifyLead(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes from `at` belong to the sequence begun there, as far as they are valid:
// the whole sequence, or its longest valid beginning (at least one byte).
std::size_t ValidRun(std::string_view utf8, std::size_t at, const LeadByte& lead) {
    // The lead byte counts already, so the caller must have ruled out length 0.
    std::size_t run = 1;
    while (run < lead.length && at + run < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[at + run]);
        const bool ok = run == 1 ? byte >= lead.secondLow && byte <= lead.secondHigh : IsContinuation(byte);
        if (!ok) break;
        ++run;
    }
    return run;
}

// Above U+FFFF the code is split into two halves of ten bits: U+1F600 less 0x10000 is 0xF600,
// which gives D83D and DE00.
void AppendUtf16(char32_t code, WideString& out) {
    if (code < 0x10000) {
        out.push_back(static_cast<WCHAR>(code));
        return;
    }
    code -= 0x10000;
    out.push_back(static_cast<WCHAR>(0xD800 + (code >> 10)));
    out.push_back(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
}

// The caller must have replaced surrogates already; one given here would be written as three bytes
// that are not valid UTF-8. U+1F600 takes the last branch and becomes F0 9F 98 80.
void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Must agree with the branches of AppendUtf8, or the pieces SplitForWrite measures would come out
// at another size.
std::size_t Utf8Length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

}  // namespace

WideString Utf8ToUtf16(std::string_view utf8) {
    WideString out;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto first = static_cast<unsigned char>(utf8[at]);
        const LeadByte lead = ClassifyLead(first);
        if (lead.length == 0) {
            out.push_back(static_cast<WCHAR>(kReplacement));
            ++at;
            continue;
        }
        const std::size_t run = ValidRun(utf8, at, lead);
        if (run < lead.length) {
            // The whole valid beginning becomes one U+FFFD, and reading goes on at the byte that
            // broke it: E2 82 41 gives U+FFFD and then A.
            out.push_back(static_cast<WCHAR>(kReplacement));
            at += run;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. E2 82 AC starts as 2 and grows to 0x82, then 0x20AC.
        char32_t code = lead.length == 1 ? first : first & (0xFFu >> (lead.length + 1));
        for (std::size_t i = 1; i < lead.length; ++i) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
        }
        AppendUtf16(code, out);
        at += lead.length;
    }
    return out;
}

std::optional<std::size_t> FirstInvalidUtf8(std::string_view utf8) {
    std::size_t at = 0;
    while (at < utf8.size()) {
        const LeadByte lead = ClassifyLead(static_cast<unsigned char>(utf8[at]));
        if (lead.length == 0) return at;
        const std::size_t run = ValidRun(utf8, at, lead);
        if (run < lead.length) return at;
        at += lead.length;
    }
    return std::nullopt;
}

std::string Utf16ToUtf8(WideView utf16) {
    std::string out;
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        char32_t unit = static_cast<std::uint16_t>(utf16[at]);
        if (IsHighSurrogate(unit) && at + 1 < utf16.size() &&
            IsLowSurrogate(static_cast<std::uint16_t>(utf16[at + 1]))) {
            const char32_t low = static_cast<std::uint16_t>(utf16[++at]);
            // The reverse of AppendUtf16; the ++at above has already stepped over the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            unit = kReplacement;
        }
        AppendUtf8(unit, out);
    }
    return out;
}

std::size_t CompleteUtf8Prefix(std::string_view utf8) {
    // A cut-off sequence is a valid beginning of at most three bytes that reaches the end.
    const std::size_t from = utf8.size() > 3 ? utf8.size() - 3 : 0;
    for (std::size_t at = from; at < utf8.size(); ++at) {
        const LeadByte lead = ClassifyLead(static_cast<unsigned char>(utf8[at]));
        // All three tests are needed: the sequence has several bytes, it wants more than there
        // are, and those present are valid up to the end. Malformed bytes fail the last one and
        // count as decodable, so they are not held back forever.
        if (lead.length > 1 && at + lead.length > utf8.size() && at + ValidRun(utf8, at, lead) == utf8.size()) {
            return at;
        }
    }
    return utf8.size();
}

// Fills each piece as far as both limits allow. A three-byte character such as U+20AC fits 341
// times (1023 bytes); one more would make 1026. The pieces are views into `text` and last only as
// long as its storage.
std::vector<WideView> SplitForWrite(WideView text) {
    std::vector<WideView> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        std::size_t bytes = 0;
        while (end < text.size() && end - start < kMaxWriteUnits) {
            const char32_t unit = static_cast<std::uint16_t>(text[end]);
            const bool pair = IsHighSurrogate(unit) && end + 1 < text.size() &&
                              IsLowSurrogate(static_cast<std::uint16_t>(text[end + 1]));
            const std::size_t units = pair ? 2 : 1;
            // A lone surrogate goes out as U+FFFD, three bytes.
            const std::size_t size = pair ? 4 : IsHighSurrogate(unit) || IsLowSurrogate(unit) ? 3 : Utf8Length(unit);
            // Checked before adding, so a pair that meets the limit at its second half moves whole
            // to the next piece. An empty piece never passes the limits with its first character,
            // so the outer loop always moves on.
            if (end - start + units > kMaxWriteUnits || bytes + size > kMaxWriteBytes) break;
            end += units;
            bytes += size;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

}  // namespace host
