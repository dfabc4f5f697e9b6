// What the library prints on standard output, read back: the listing's blocks, the lines of
// an open, and the error codes in its messages. The library reports a failed open step only
// in these lines, so the program reads them to know whether the port is fit for use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One block of the listing, as QEV_UART_List printed it.
struct ListedPort {
    std::string path;
    std::string name;  // empty when the block says "(not set)"
    bool inSystemContainer = false;
    bool restricted = false;
    bool uwpAccessible = false;
    std::string block;  // the block's lines as printed, its closing empty line included
};

// The blocks in the order printed; lines that belong to no block (a failing list query,
// "No serial devices were found.") are left out.
std::vector<ListedPort> ParseListing(std::string_view text);

// The open steps that report a failure, in the order the library runs them.
enum class OpenStep { Open, Queues, ReadState, SetState, Timeouts, ReadBack, Unknown };

struct OpenFailure {
    OpenStep step = OpenStep::Unknown;
    std::optional<std::uint32_t> code;  // the system's error code, when the line gives it
    std::string line;  // the library's line that told of it
};

struct OpenReport {
    std::string path;  // from "Opening port '...'"; empty when no port was selected
    std::vector<OpenFailure> failures;
};

// Reads the lines of one QEV_UART_Open. A line that is neither progress nor a known failure
// counts as a failure of an unknown step, so nothing the library says is taken for success.
OpenReport ParseOpenReport(std::string_view text);

// The error code that a library message carries after "0x" (exceptions) or
// "GetLastError() = " (open lines), if any.
std::optional<std::uint32_t> ErrorCodeIn(std::string_view message);

// The code a system gives for a device whose line has gone (an adapter unplugged, a hang-up).
inline constexpr std::uint32_t kDeviceNotConnected = 1167;

}  // namespace host
