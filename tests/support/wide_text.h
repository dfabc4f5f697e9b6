// ASCII text as the platform's wide strings and back, for tests that name paths and messages.
#pragma once

#include "platform/types.h"

#include <string>

namespace testsupport {

inline WString Wide(const std::string& ascii) { return WString(ascii.begin(), ascii.end()); }

// Wide text known to be ASCII (the library's messages) as a narrow string.
inline std::string Ascii(const WCHAR* wide) {
    std::string text;
    for (const WCHAR* p = wide; *p != 0; ++p) text.push_back(static_cast<char>(*p));
    return text;
}

}  // namespace testsupport
