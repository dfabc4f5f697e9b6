// UTF-8 <-> UTF-16 under the platform's rules: without `strict`, each invalid sequence
// becomes U+FFFD; with it, invalid input fails the conversion.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

namespace posix {

bool Utf8ToUtf16(std::string_view in, bool strict, WString& out);
bool Utf16ToUtf8(std::basic_string_view<WCHAR> in, bool strict, std::string& out);

}  // namespace posix
