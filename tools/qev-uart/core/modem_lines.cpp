/*
 * Finds a line's level in the settings taken, and makes a changed copy of them for the other
 * level; the caller's settings stay as they were.
 */
#include "core/modem_lines.h"

namespace host {
namespace {

std::string_view OptionOf(ModemLine line) { return line == ModemLine::Dtr ? "--dtr" : "--rts"; }

}  // namespace

std::string_view ModemLineName(ModemLine line) { return line == ModemLine::Dtr ? "DTR" : "RTS"; }

bool ModemLineHigh(const LineSettings& settings, ModemLine line) {
    for (const auto& [option, value] : settings.Given()) {
        if (option == OptionOf(line)) return value != "off";
    }
    return true;
}

std::optional<LineSettings> ModemLineFlipped(const LineSettings& settings, ModemLine line) {
    LineSettings flipped = settings;
    flipped.Take(OptionOf(line), ModemLineHigh(settings, line) ? "off" : "on");
    // Conflict looks at the whole copy, so settings that conflict for another reason give none as
    // well.
    if (flipped.Conflict()) return std::nullopt;
    return flipped;
}

}  // namespace host
