// The library's listing, read instead of shown: for PORT given by path or name, and for the
// details qev-uart adds to each block.
#pragma once

#include "core/library_lines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Listing {
    std::string text;  // what QEV_UART_List printed
    std::vector<ListedPort> ports;
    std::int32_t status = 1;
};

// Runs QEV_UART_List with standard output taken, so nothing of it shows.
Listing ReadListing();

}  // namespace host
