// The library's own printf-style formatter, so that every platform formats the same way
// (the runtimes disagree on what %s means in a wide format).
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <initializer_list>
#include <string>

namespace messages {

using qev_uart::FormatArg;

// Conversions: %s (wide string; wide formats only), %x (lowercase hexadecimal), %lu
// (unsigned decimal), %d (signed decimal), all of 32-bit numbers, and %%. Fails on any other
// conversion, on a missing argument, or on an argument of the wrong kind.
template <class CharT>
bool FormatText(const CharT* format, const FormatArg* args, std::size_t count, std::basic_string<CharT>& out);

template <class CharT>
bool FormatText(const CharT* format, std::initializer_list<FormatArg> args, std::basic_string<CharT>& out) {
    return FormatText(format, args.begin(), args.size(), out);
}

// Formats into buffer[0, limit): the number of characters when the text fits in `limit`
// characters, otherwise (or when formatting fails) -1. What fits is written either way; no
// terminator is added.
int FormatBounded(WCHAR* buffer, std::size_t limit, const WCHAR* format, std::initializer_list<FormatArg> args);

}  // namespace messages
