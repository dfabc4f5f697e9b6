#pragma once

#include "platform/types.h"

#include <cstdint>
#include <vector>

namespace port {

// One read request of at most 1024 bytes, appended to *bytes after the one-second pause.
// A request the platform ends as aborted returns quietly; every other failure raises.
std::int32_t Receive(HANDLE handle, std::vector<unsigned char>* bytes);

}  // namespace port
