// DTR and RTS as term's menu sets them by hand: the level each has under the line settings,
// and the settings that give it the other one. The library sets a line only as an open's
// setting, so a new level is a new set of settings. Touches nothing.
#pragma once

#include "core/line_settings.h"

#include <optional>
#include <string_view>

namespace host {

enum class ModemLine { Dtr, Rts };

// "DTR", "RTS".
std::string_view ModemLineName(ModemLine line);

// Whether `line` is high under `settings`: it is low only where it is set off (on, the
// handshake and a line left to the port are taken for high).
bool ModemLineHigh(const LineSettings& settings, ModemLine line);

// `settings` with `line` set to its other level, on or off; none when the settings then
// conflict (RTS under --rtscts on is the flow control's).
std::optional<LineSettings> ModemLineFlipped(const LineSettings& settings, ModemLine line);

}  // namespace host
