#include "platform/posix/devices/natural_order.h"

namespace posix {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A digit run as '0', its count of significant digits, then those digits: the marker
// compares with any other byte as a digit does, the count orders runs by magnitude, and
// the digits order runs of one magnitude. A name holds at most 255 bytes, so the count fits
// one byte; a longer run is cut at 255, which only a synthetic name could hold.
void AppendDigitRun(std::string_view run, std::string& key) {
    const std::size_t first = run.find_first_not_of('0');
    std::string_view significant = first == std::string_view::npos ? std::string_view() : run.substr(first);
    if (significant.size() > 255) significant = significant.substr(0, 255);
    key.push_back('0');
    key.push_back(static_cast<char>(significant.size()));
    key.append(significant);
}

}  // namespace

void AppendNaturalKey(std::string_view name, std::string& key) {
    for (std::size_t at = 0; at < name.size();) {
        if (!IsDigit(name[at])) {
            key.push_back(name[at++]);
            continue;
        }
        std::size_t end = at;
        while (end < name.size() && IsDigit(name[end])) ++end;
        AppendDigitRun(name.substr(at, end - at), key);
        at = end;
    }
    // A zero byte sorts a name before every longer one it begins (no name holds one), and
    // the name's own bytes then break ties between values written alike.
    key.push_back('\0');
    key.append(name);
}

}  // namespace posix
