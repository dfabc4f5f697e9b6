// term's character mapping (--map): what becomes of CR, LF and DEL on their way to the port
// and on their way to the display, in the flags' names that serial terminals use. Touches
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct CharMap {
    // Received, as shown (the session log keeps the bytes as they came).
    bool icrnl = false;  // ICRNL: CR shows as a line end
    bool igncr = false;  // IGNCR: CR is not shown
    bool inlcr = false;  // INLCR: LF shows as CR
    bool inlcrnl = true;  // INLCRNL: LF shows as CR LF, a line end; NOINLCRNL: as a bare LF
    // Sent, after --eol.
    bool ocrnl = false;  // OCRNL: CR goes out as LF
    bool onlcrnl = false;  // ONLCRNL: LF goes out as CR LF
    bool odelbs = false;  // ODELBS: DEL (the Backspace key of most terminals) goes out as BS
};

// The names the flags take, for the help: "ICRNL, IGNCR, ...".
extern const std::string_view kCharMapNames;

// Takes `--map`'s value, flags separated by commas (any case), over `map`; on a flag it does
// not know, the reason, and `map` is left as it was.
std::optional<std::string> TakeCharMap(std::string_view flags, CharMap& map);

// What the display shows of received `bytes`.
std::string MapReceived(std::string_view bytes, const CharMap& map);

// What goes out for the typed `bytes`.
std::string MapSent(std::string_view bytes, const CharMap& map);

}  // namespace host
