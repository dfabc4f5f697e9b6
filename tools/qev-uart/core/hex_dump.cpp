/*
 * Turns bytes into pairs of lowercase hexadecimal digits. column_ keeps the place in the line from
 * one Feed to the next, so a line may span several reads, and Finish closes the last one.
 */
#include "core/hex_dump.h"

namespace host {
namespace {
constexpr std::size_t kBytesPerLine = 16;
constexpr char kDigits[] = "0123456789abcdef";
}  // namespace

std::string HexDump::Feed(const unsigned char* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The space goes before a pair, not after it, so no line ends in a space, even when the
        // next byte comes in a later Feed.
        if (column_ > 0) text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
        if (++column_ == kBytesPerLine) {
            text.push_back('\n');
            column_ = 0;
        }
    }
    return text;
}

std::string HexDump::Finish() {
    if (column_ == 0) return {};
    column_ = 0;
    return "\n";
}

}  // namespace host
