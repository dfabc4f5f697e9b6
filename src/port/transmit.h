#pragma once

#include "platform/types.h"

#include <cstdint>

namespace port {

// Largest text one write takes, in UTF-16 units.
constexpr std::int32_t kMaxWriteUnits = 1023;

// Converts the first `count` units of `text` to the ANSI code page and sends them in one
// write, waiting for it to complete. Status 0 on success; every failure raises.
std::int32_t Transmit(HANDLE handle, const WCHAR* text, std::int32_t count, std::int32_t* status);

}  // namespace port
