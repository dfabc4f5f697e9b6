// The line settings of a command line, gathered into the record QEV_UART_Open takes: each
// setting given is filled in and marked in ParamMask, and nothing else is, so every other
// setting keeps the port's value.
#pragma once

#include "QEV_SDK_Uart.h"

#include <optional>
#include <string>
#include <string_view>

namespace host {

class LineSettings {
public:
    LineSettings();

    // Whether `option` (such as "--baud") is a line setting.
    static bool Names(std::string_view option);

    // Takes one setting; on a value the option does not accept, the reason, and nothing is
    // changed. A setting given twice takes the later value.
    std::optional<std::string> Take(std::string_view option, std::string_view value);

    // The reason why the settings taken cannot go together, if they cannot.
    std::optional<std::string> Conflict() const;

    const QEV_UART_PARAMS& Params() const { return params_; }

private:
    QEV_UART_PARAMS params_;
    bool rtsGiven_ = false;
    bool rtsctsGiven_ = false;
};

}  // namespace host
