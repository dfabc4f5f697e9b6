/*
 * Reads the library's printed text back into records by matching fixed words at the start of its
 * lines. ParseListing and ParseOpenReport cut the text with Lines and walk it by index, since a
 * listing block spans five lines and some failures span two. The helpers answer with an empty
 * optional when a line lacks the expected form. The two parsers treat the unexpected differently:
 * a listing line that fits no block is dropped, while an unknown open line becomes a failure.
 */
#include "core/library_lines.h"

namespace host {
namespace {

// The views point into `text`, so they hold only as long as it does; the parsers copy what they
// keep into strings. A final line break adds no empty line, but an empty line in the middle is
// kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "    Name: value" gives value.
std::optional<std::string_view> Field(std::string_view line, std::string_view name) {
    const std::string prefix = "    " + std::string(name) + ": ";
    if (!StartsWith(line, prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

// An absent field compares unequal to both words, so a missing line and an unexpected value both
// give no answer rather than false.
std::optional<bool> Flag(std::string_view line, std::string_view name) {
    const std::optional<std::string_view> value = Field(line, name);
    if (value == "TRUE") return true;
    if (value == "FALSE") return false;
    return std::nullopt;
}

std::optional<std::uint32_t> DecimalAfter(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + marker.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the number is:
        // 4294967295 is accepted, 4294967296 gives no code.
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

struct KnownFailure {
    std::string_view start;
    OpenStep step;
    bool codeOnNextLine;
};

// The first line of each failure; some carry their code on a second line.
const KnownFailure kKnownFailures[] = {
    {"Failed to open handle to serial device.", OpenStep::Open, true},
    {"SetupComm() failed.", OpenStep::Queues, false},
    {"GetCommState() failed.", OpenStep::ReadState, true},
    {"SetCommState() failed.", OpenStep::SetState, true},
    {"SetCommTimeouts failed.", OpenStep::Timeouts, false},
    {"Failed to get current comm state.", OpenStep::ReadBack, false},
};

}  // namespace

std::vector<ListedPort> ParseListing(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    std::vector<ListedPort> ports;
    // Written as i + 4 < size, not i < size - 4, because the unsigned subtraction would wrap for a
    // text of fewer than four lines.
    for (std::size_t i = 0; i + 4 < lines.size(); ++i) {
        const std::optional<std::string_view> name = Field(lines[i + 1], "PortName");
        const std::optional<bool> system = Flag(lines[i + 2], "In System Container");
        const std::optional<bool> restricted = Flag(lines[i + 3], "Restricted");
        const std::optional<bool> uwp = Flag(lines[i + 4], "UWP Accessible");
        // A block counts only when its path line is neither empty nor indented and the four fields
        // follow in this order. Otherwise the search moves on by a single line, so a stray line
        // before a block does not hide it.
        if (lines[i].empty() || StartsWith(lines[i], " ") || !name || !system || !restricted || !uwp) continue;
        ListedPort port;
        port.path = std::string(lines[i]);
        port.name = *name == "(not set)" ? std::string() : std::string(*name);
        port.inSystemContainer = *system;
        port.restricted = *restricted;
        port.uwpAccessible = *uwp;
        for (std::size_t j = i; j <= i + 4; ++j) port.block += std::string(lines[j]) + "\n";
        port.block += "\n";
        ports.push_back(std::move(port));
        // Together with the loop's own step this passes the five lines just read.
        i += 4;
    }
    return ports;
}

// An empty list of failures does not by itself mean that a port was opened: when no port was
// selected, the path is empty too, so a caller has to look at both.
OpenReport ParseOpenReport(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    OpenReport report;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        constexpr std::string_view kOpening = "Opening port '";
        // A number without a port is no failed step: the library opens nothing then, which says it.
        if (line.empty() || StartsWith(line, "ParamMask.BaudSet ") || line == "No serial devices were found." ||
            line == "Invalid Port Number provided") {
            continue;
        }
        if (StartsWith(line, kOpening) && line.back() == '\'') {
            report.path = std::string(line.substr(kOpening.size(), line.size() - kOpening.size() - 1));
            continue;
        }
        OpenFailure failure;
        failure.line = std::string(line);
        for (const KnownFailure& known : kKnownFailures) {
            if (!StartsWith(line, known.start)) continue;
            failure.step = known.step;
            if (known.codeOnNextLine && i + 1 < lines.size()) {
                // Takes the second line into this failure and steps over it; left to the next
                // round, it would be reported as a failure of an unknown step.
                failure.line += "\n" + std::string(lines[++i]);
            }
            break;
        }
        // Searches both lines when two were joined, and also runs for unknown lines, so those keep
        // their code if they carry one.
        failure.code = DecimalAfter(failure.line, "GetLastError() = ");
        report.failures.push_back(std::move(failure));
    }
    return report;
}

// "0x" is looked for first, and once it is found the decimal form is not tried. The number ends at
// the first character that is not a digit or a to f: "0x48f)" gives 4 * 256 + 8 * 16 + 15 = 1167,
// which is kDeviceNotConnected.
std::optional<std::uint32_t> ErrorCodeIn(std::string_view message) {
    const std::size_t at = message.find("0x");
    if (at == std::string_view::npos) return DecimalAfter(message, "GetLastError() = ");
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 2; i < message.size(); ++i, ++digits) {
        const char c = message[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace host
