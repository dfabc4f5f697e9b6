// How this system names and guards its ports, for what the library's lines leave open. One
// implementation per platform.
#pragma once

#include "failure_words.h"

#include <string>

namespace host {

// Why opening the device at `path` was refused with "access denied".
AccessRefusal WhyAccessDenied(const std::string& path);

// Whether port names and device paths are the same in upper and lower case.
bool PortNamesIgnoreCase();

}  // namespace host
