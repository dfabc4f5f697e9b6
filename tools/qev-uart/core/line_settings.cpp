/*
 * Keeps the line settings a user gives as words and turns them into a device control block with a
 * mask of what was set. The table kSettings drives it all: a row ties an option to its mask bits,
 * its words and the function that stores the code. Take checks a value through Code before keeping
 * it in given_, TakeLine splits a line and hands the pieces to Take, and Params looks the kept
 * words up again and stores them. Neither Take nor Params asks Conflict, so the caller has to.
 */
#include "core/line_settings.h"

#include "core/decimal.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace host {
namespace {

struct Word {
    std::string_view word;
    std::uint32_t value;
};

using Words = std::initializer_list<Word>;

// The device control block's own codes for each word.
const Words kOnOff = {{"on", 1}, {"off", 0}};
// These lists are named objects because kSettings keeps pointers to them; at namespace scope they
// and their words last as long as the program.
const Words kDataBits = {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
const Words kParity = {{"none", 0}, {"odd", 1}, {"even", 2}, {"mark", 3}, {"space", 4}};
// The code is not the number of stop bits: "1" is stored as 0 and "2" as 2.
const Words kStopBits = {{"1", 0}, {"1.5", 1}, {"2", 2}};
const Words kDtr = {{"off", 0}, {"on", 1}, {"handshake", 2}};
const Words kRts = {{"off", 0}, {"on", 1}, {"handshake", 2}, {"toggle", 3}};

// The codes that --rtscts stores, the same numbers as "on" and "handshake" in kRts.
constexpr std::uint32_t kRtsEnable = 1;
constexpr std::uint32_t kRtsHandshake = 2;

// Stores a looked-up value into the record.
using Store = void (*)(std::uint32_t value, DCB& dcb);

struct Setting {
    std::string_view option;
    std::uint32_t mask;
    const Words* words;  // null: a baud rate
    Store store;
};

// The order counts: Params goes from top to bottom, so when both --rtscts and --rts are applied,
// --rts comes later and decides fRtsControl.
const Setting kSettings[] = {
    {"--baud", QEV_UART_PARAMS::BaudSet, nullptr, [](std::uint32_t v, DCB& d) { d.BaudRate = v; }},
    {"--data", QEV_UART_PARAMS::ByteSizeSet, &kDataBits,
     [](std::uint32_t v, DCB& d) { d.ByteSize = static_cast<std::uint8_t>(v); }},
    {"--parity", QEV_UART_PARAMS::ParitySet, &kParity,
     [](std::uint32_t v, DCB& d) {
         d.Parity = static_cast<std::uint8_t>(v);
         // The flag follows the word: "even" stores Parity 2 with fParity 1, "none" stores 0 in
         // both.
         d.fParity = v != 0 ? 1u : 0u;
     }},
    {"--stop", QEV_UART_PARAMS::StopBitsSet, &kStopBits,
     [](std::uint32_t v, DCB& d) { d.StopBits = static_cast<std::uint8_t>(v); }},
    {"--xonxoff", QEV_UART_PARAMS::XonXoffSet, &kOnOff,
     [](std::uint32_t v, DCB& d) {
         d.fOutX = v & 1u;
         d.fInX = v & 1u;
     }},
    // Hardware flow control is both halves: hold output while CTS is off, and drive RTS
    // from the input queue.
    {"--rtscts", QEV_UART_PARAMS::CtsFlowSet | QEV_UART_PARAMS::RtsControlSet, &kOnOff,
     [](std::uint32_t v, DCB& d) {
         d.fOutxCtsFlow = v & 1u;
         // "on" stores 2 here, the handshake; "off" stores 1, which holds RTS on rather than
         // dropping it.
         d.fRtsControl = (v != 0 ? kRtsHandshake : kRtsEnable) & 3u;
     }},
    {"--dsrflow", QEV_UART_PARAMS::DsrFlowSet, &kOnOff, [](std::uint32_t v, DCB& d) { d.fOutxDsrFlow = v & 1u; }},
    {"--dtr", QEV_UART_PARAMS::DtrControlSet, &kDtr, [](std::uint32_t v, DCB& d) { d.fDtrControl = v & 3u; }},
    {"--rts", QEV_UART_PARAMS::RtsControlSet, &kRts, [](std::uint32_t v, DCB& d) { d.fRtsControl = v & 3u; }},
    {"--dsr-sensitivity", QEV_UART_PARAMS::DsrSensitivitySet, &kOnOff,
     [](std::uint32_t v, DCB& d) { d.fDsrSensitivity = v & 1u; }},
};

// The result points into the static table, so it stays valid; null means that no option has
// exactly this name.
const Setting* Find(std::string_view option) {
    for (const Setting& setting : kSettings) {
        if (setting.option == option) return &setting;
    }
    return nullptr;
}

// The record's code for `value`, or none when the setting does not take it.
std::optional<std::uint32_t> Code(const Setting& setting, std::string_view value) {
    if (setting.words == nullptr) {
        const std::optional<std::uint64_t> number = ParseDecimal(value);
        // The range is tested before the cast, which would otherwise turn 4294967296 into 0.
        if (number && *number > 0 && *number <= UINT32_MAX) return static_cast<std::uint32_t>(*number);
        return std::nullopt;
    }
    for (const Word& w : *setting.words) {
        if (w.word == value) return w.value;
    }
    return std::nullopt;
}

// Joins the words for an error message: kOnOff gives "on|off".
std::string Choices(const Words& words) {
    std::string text;
    for (const Word& w : words) {
        if (!text.empty()) text += '|';
        text += w.word;
    }
    return text;
}

}  // namespace

LineSettings::LineSettings() = default;

bool LineSettings::Names(std::string_view option) { return Find(option) != nullptr; }

// An empty word list marks a setting that takes a number. The views point at string literals, so
// they outlive the returned vector.
std::vector<std::pair<std::string_view, std::vector<std::string_view>>> LineSettings::All() {
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> all;
    for (const Setting& setting : kSettings) {
        std::vector<std::string_view> words;
        if (setting.words != nullptr) {
            for (const Word& word : *setting.words) words.push_back(word.word);
        }
        all.emplace_back(setting.option, std::move(words));
    }
    return all;
}

std::optional<std::string> LineSettings::Take(std::string_view option, std::string_view value) {
    const Setting* setting = Find(option);
    if (setting == nullptr) return std::string(option) + " is not a line setting";
    // Refuses before given_ is touched, so a bad value leaves an earlier good one in place.
    if (!Code(*setting, value)) {
        if (setting->words == nullptr) {
            return std::string(option) + " takes a baud rate from 1 to 4294967295, not '" + std::string(value) + "'";
        }
        return std::string(option) + " takes " + Choices(*setting->words) + ", not '" + std::string(value) + "'";
    }
    // An option given again replaces its value, so given_ holds at most one entry per option:
    // --baud 9600 and then --baud 19200 leaves only 19200.
    for (auto& [name, kept] : given_) {
        if (name == option) {
            kept = std::string(value);
            return std::nullopt;
        }
    }
    given_.emplace_back(std::string(option), std::string(value));
    return std::nullopt;
}

// Splits the line first, then takes one setting after another. It stops at the first mistake, and
// the settings before that are already kept by then. An empty or blank line changes nothing and is
// no error.
std::optional<std::string> LineSettings::TakeLine(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        // find gives npos for the last word, which min turns into the end of the line. Only blanks
        // separate words.
        const std::size_t end = std::min<std::size_t>(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view option = words[i];
        std::string_view value;
        // "--baud=9600" is cut at its first '=' into option and value, and then uses up one word
        // instead of two.
        if (const std::size_t eq = option.find('='); eq != std::string_view::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
        } else if (Names(option) && i + 1 < words.size()) {
            // The next word is the value whatever it looks like: in "--baud --parity even", Take
            // gets "--parity" as the baud rate and refuses it.
            value = words[++i];
        } else if (Names(option)) {
            return std::string(option) + " needs a value";
        }
        // Catches unknown names from both spellings, with '=' and without.
        if (!Names(option)) return "'" + std::string(option) + "' is not a line setting";
        if (std::optional<std::string> error = Take(option, value)) return error;
    }
    return std::nullopt;
}

// Looks only at what the user gave, not at defaults. "--rtscts on" with "--rts toggle" is a
// conflict; with "--rts handshake", or with "--rtscts off", it is none.
std::optional<std::string> LineSettings::Conflict() const {
    const std::string* rts = nullptr;
    const std::string* rtscts = nullptr;
    for (const auto& [name, value] : given_) {
        if (name == "--rts") rts = &value;
        if (name == "--rtscts") rtscts = &value;
    }
    // With hardware flow control on, RTS is the handshake's; off, RTS is the user's to set.
    if (rts != nullptr && rtscts != nullptr && *rtscts == "on" && *rts != "handshake") {
        return std::string("--rts ") + *rts + " and --rtscts on both set the RTS line; give one of them";
    }
    return std::nullopt;
}

// With `defaults` false, only the given settings reach the record and ParamMask, so the mask tells
// which fields carry a value.
QEV_UART_PARAMS LineSettings::Params(bool defaults) const {
    QEV_UART_PARAMS params{};
    params.Dcb.DCBlength = sizeof(DCB);
    for (const Setting& setting : kSettings) {
        // Every value here was taken (or is a default), so each has its code.
        auto apply = [&params, &setting](std::string_view value) {
            if (const std::optional<std::uint32_t> code = Code(setting, value)) {
                setting.store(*code, params.Dcb);
                // Bits are added, not assigned, as one setting may mark several fields: --rtscts
                // marks both CTS flow and RTS control.
                params.ParamMask |= setting.mask;
            }
        };
        // The default goes in first, so a given value for the same option overwrites it.
        if (defaults) {
            for (const auto& pair : kDefaultSettings) {
                if (pair[0] == setting.option) apply(pair[1]);
            }
        }
        for (const auto& [name, value] : given_) {
            if (name == setting.option) apply(value);
        }
    }
    return params;
}

}  // namespace host
