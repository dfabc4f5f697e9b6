// The command line, read into what the program is to do. Reading it touches nothing.
#pragma once

#include "QEV_SDK_Uart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Action { Help, List, Version, Send, Recv, Term };

struct Command {
    Action action = Action::Help;
    std::string topic;  // Help: the command whose help is asked for; empty for the program's
    std::int32_t port = 0;
    std::string text;                    // Send: UTF-8, as given
    std::optional<std::uint64_t> count;  // Recv: stop after this many bytes
    bool hex = false;                    // Recv
    QEV_UART_PARAMS params{};            // Send, Recv, Term
};

struct ParseResult {
    std::optional<Command> command;  // set when the line is good
    std::string error;               // otherwise: what is wrong with it
    std::string topic;               // and the command whose usage to show (empty: the program's)
};

ParseResult ParseCommandLine(const std::vector<std::string_view>& args);

}  // namespace host
