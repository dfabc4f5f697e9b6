// What term shows of the bytes a port sends: as text mapped as --map says, or as hexadecimal,
// each line after a timestamp when asked. Touches nothing.
#pragma once

#include "core/char_map.h"
#include "core/hex_dump.h"
#include "core/timestamps.h"

#include <string>
#include <string_view>

namespace host {

class ReceivedView {
public:
    explicit ReceivedView(const CharMap& map) : map_(map) {}

    // The display's text for the next `bytes`: with `hex` as hexadecimal lines, which carry
    // their CR, as the display shows line feeds as they come (a change of view is said on a
    // status line, which ends a line left open, so the next starts with its stamp); with a
    // `stamp` (none: empty), that before each line that starts in them.
    std::string Feed(std::string_view bytes, bool hex, std::string_view stamp);

private:
    CharMap map_;
    HexDump dump_;
    LineStamper stamper_;
    bool hex_ = false;
};

}  // namespace host
