// UTF-8 <-> UTF-16 under the platform's rules: without `strict`, each invalid sequence
// becomes U+FFFD; with it, invalid input fails the conversion.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace posix {

bool Utf8ToUtf16(std::string_view in, bool strict, WString& out);
bool Utf16ToUtf8(std::basic_string_view<WCHAR> in, bool strict, std::string& out);

// The same conversions into the caller's storage, which allocate nothing: the length first
// (none when `strict` and the input is invalid), then the units, into room for that length
// (or for the most there can be: a UTF-16 unit gives 3 bytes at most); the units written.
std::optional<std::size_t> Utf8ToUtf16Length(std::string_view in, bool strict);
std::optional<std::size_t> Utf16ToUtf8Length(std::basic_string_view<WCHAR> in, bool strict);
void Utf8ToUtf16(std::string_view in, WCHAR* out);
std::size_t Utf16ToUtf8(std::basic_string_view<WCHAR> in, char* out);

// The text as the C library's wide characters (UTF-32 on Linux), each invalid unit U+FFFD.
std::wstring Utf16ToWide(std::basic_string_view<WCHAR> in);

}  // namespace posix
