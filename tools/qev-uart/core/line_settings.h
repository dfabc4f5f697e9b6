// The line settings of a command line, gathered into the record QEV_UART_Open takes: each
// setting given is filled in and marked in ParamMask, over known defaults or over nothing, so
// that every other setting keeps the port's value.
#pragma once

#include "QEV_SDK_Uart.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// What a serial program starts from unless told to keep the port's own settings: 115200 8N1
// without flow control (neither XON/XOFF, RTS/CTS nor DSR). A fresh tty has XON/XOFF on, and
// the rate is whatever the last program left.
inline constexpr std::string_view kDefaultSettings[][2] = {
    {"--baud", "115200"}, {"--data", "8"},     {"--parity", "none"}, {"--stop", "1"},
    {"--xonxoff", "off"}, {"--rtscts", "off"}, {"--dsrflow", "off"},
};

class LineSettings {
public:
    LineSettings();

    // Whether `option` (such as "--baud") is a line setting.
    static bool Names(std::string_view option);

    // Every line setting, as written ("--baud"), with the words it takes (none for a number).
    static std::vector<std::pair<std::string_view, std::vector<std::string_view>>> All();

    // Takes one setting; on a value the option does not accept, the reason, and nothing is
    // changed. A setting given twice takes the later value.
    std::optional<std::string> Take(std::string_view option, std::string_view value);

    // The reason why the settings taken cannot go together, if they cannot.
    std::optional<std::string> Conflict() const;

    // The record of the settings taken, each filled in and marked; with `defaults`, on top of
    // kDefaultSettings, else with every setting not taken left to the port. Hardware flow
    // control goes in before --rts, so that --rtscts off --rts off leaves RTS low.
    QEV_UART_PARAMS Params(bool defaults) const;

    // Takes the settings of a line typed as on the command line ("--baud 9600 --parity=even");
    // on one it does not take, the reason, and the settings taken before it stay taken.
    std::optional<std::string> TakeLine(std::string_view line);

    // Each setting taken, as option and value, in the order given (the later of one given
    // twice in the place of the first).
    const std::vector<std::pair<std::string, std::string>>& Given() const { return given_; }

private:
    std::vector<std::pair<std::string, std::string>> given_;
};
}  // namespace host
