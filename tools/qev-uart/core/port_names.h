// PORT on the command line: a port number, a device path or a port name. Numbers go to the
// library as they are; a path or a name is looked up in the library's listing, whose k-th
// block is port k.
#pragma once

#include "core/library_lines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The number PORT gives by itself: set when PORT is written as a number (digits, with an
// optional sign), to the number when it is one from 1 written without a sign, to nothing in
// `number` otherwise.
struct PortNumber {
    bool written = false;
    std::optional<std::int32_t> number;
};
PortNumber ReadPortNumber(std::string_view port);

// The number of the listed port whose path or name is `port`; names of ports and paths are
// compared without regard to ASCII case when `ignoreCase` (as Windows names them).
std::optional<std::int32_t> FindListedPort(const std::vector<ListedPort>& ports, std::string_view port,
                                           bool ignoreCase);

}  // namespace host
