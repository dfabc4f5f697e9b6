// ASCII text as the platform's wide strings, for tests that name paths and messages.
#pragma once

#include "platform/types.h"

#include <string>

namespace testsupport {

inline WString Wide(const std::string& ascii) { return WString(ascii.begin(), ascii.end()); }

}  // namespace testsupport
