// Text between the command line and terminal (UTF-8) and the library (UTF-16 units).
#pragma once

#include "QEV_SDK_Uart.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using WideString = std::basic_string<WCHAR>;
using WideView = std::basic_string_view<WCHAR>;

// Each malformed sequence becomes U+FFFD; text to send is checked with FirstInvalidUtf8 first.
WideString Utf8ToUtf16(std::string_view utf8);

// The offset where the first malformed UTF-8 sequence starts (one cut off at the end
// included); none when all of `utf8` is UTF-8 text.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(WideView utf16);

// How many leading bytes of `utf8` can be decoded now: a sequence cut off at the end (keys
// of one character may arrive in two reads) is left for later.
std::size_t CompleteUtf8Prefix(std::string_view utf8);

// One QEV_UART_Write takes at most 1023 units whose UTF-8 form fits in 1024 bytes.
inline constexpr std::size_t kMaxWriteUnits = 1023;
inline constexpr std::size_t kMaxWriteBytes = 1024;

// Cuts `text` into pieces that one write each can take, never between the two halves of a
// surrogate pair. An empty text gives no piece.
std::vector<WideView> SplitForWrite(WideView text);

}  // namespace host
