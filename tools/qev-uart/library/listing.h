// The library's listing, read instead of shown: for PORT given by path or name, and for the
// details qev-uart adds to each block. And the number the library opens a listed port by,
// which after a second listing in the process is not its place in the latest one.
#pragma once

#include "QEV_SDK_Uart.h"
#include "core/library_lines.h"

#include <cstdint>
#include <optional>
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

// The number QEV_UART_Open takes for the listed port at `path`; none when this process cannot
// tell it (the ports changed while an open searched them, and `path` is new since).
std::optional<std::int32_t> LibraryNumberOf(const std::string& path);

// QEV_UART_Open with what it prints taken into `lines` (also when it raises), then a listing
// unseen, which keeps the library's numbers known.
HANDLE OpenByLibraryNumber(std::int32_t number, const QEV_UART_PARAMS& params, std::string& lines);

}  // namespace host
