/*
 * Turns a comma-separated list of flag names into switches of a CharMap, and applies those
 * switches to bytes on their way in or out. TakeCharMap looks each name up in kFlags and sets the
 * switch that the row points at. MapReceived and MapSent then read the switches byte by byte and
 * keep no state between calls, so a CR LF pair may be split across two calls.
 */
#include "core/char_map.h"

#include <cstddef>

namespace host {
namespace {

struct Flag {
    std::string_view name;
    bool CharMap::*member;
    bool value;
};

// Names stand in upper case, since SameUpper raises the given text alone. NOINLCRNL clears the
// switch that INLCRNL sets.
const Flag kFlags[] = {
    {"ICRNL", &CharMap::icrnl, true},     {"IGNCR", &CharMap::igncr, true},        {"INLCR", &CharMap::inlcr, true},
    {"INLCRNL", &CharMap::inlcrnl, true}, {"NOINLCRNL", &CharMap::inlcrnl, false}, {"OCRNL", &CharMap::ocrnl, true},
    {"ONLCRNL", &CharMap::onlcrnl, true}, {"ODELBS", &CharMap::odelbs, true},
};

bool SameUpper(std::string_view given, std::string_view name) {
    if (given.size() != name.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const char c = given[i] >= 'a' && given[i] <= 'z' ? static_cast<char>(given[i] - 'a' + 'A') : given[i];
        if (c != name[i]) return false;
    }
    return true;
}

}  // namespace

const std::string_view kCharMapNames = "ICRNL, IGNCR, INLCR, INLCRNL, NOINLCRNL, OCRNL, ONLCRNL, ODELBS";

std::optional<std::string> TakeCharMap(std::string_view flags, CharMap& map) {
    // A copy, so that an unknown flag after good ones changes nothing.
    CharMap next = map;
    while (true) {
        const std::size_t comma = flags.find(',');
        const std::string_view given = flags.substr(0, comma);
        const Flag* found = nullptr;
        for (const Flag& flag : kFlags) {
            if (SameUpper(given, flag.name)) found = &flag;
        }
        if (found == nullptr) {
            return "--map takes flags of " + std::string(kCharMapNames) + ", separated by commas, not '" +
                   std::string(given) + "'";
        }
        // A later flag wins: INLCRNL,NOINLCRNL leaves inlcrnl false. An empty piece, as after a
        // trailing comma, matches no name and is refused above.
        next.*(found->member) = found->value;
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
    }
    map = next;
    return std::nullopt;
}

std::string MapReceived(std::string_view bytes, const CharMap& map) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        char mapped = c;
        if (c == '\r') {
            // IGNCR goes first, so ICRNL has no effect beside it.
            if (map.igncr) continue;
            if (map.icrnl) mapped = '\n';
        } else if (c == '\n' && map.inlcr) {
            shown += '\r';
            continue;
        }
        // Tests the mapped byte, so with ICRNL and the default INLCRNL a lone CR shows as CR LF.
        if (mapped == '\n' && map.inlcrnl) shown += '\r';
        shown += mapped;
    }
    return shown;
}

std::string MapSent(std::string_view bytes, const CharMap& map) {
    std::string sent;
    sent.reserve(bytes.size());
    for (const char c : bytes) {
        // One rule applies to a byte: the LF made here is not expanded again by ONLCRNL.
        if (c == '\r' && map.ocrnl) {
            sent += '\n';
        } else if (c == '\n' && map.onlcrnl) {
            sent += "\r\n";
        } else if (c == '\x7f' && map.odelbs) {
            sent += '\b';
        } else {
            sent += c;
        }
    }
    return sent;
}

}  // namespace host
