/*
 * Turns the argument words into a Command, or into an error with the command whose usage applies.
 * The first word picks a row of the shape table, which decides the options and operands the rest
 * may hold. One pass over the words collects operands and applies options; conflicts, operand
 * counts and operand values are checked after it, so options and operands may come in either
 * order.
 */
#include "command_line.h"

#include "decimal.h"
#include "line_settings.h"

#include <cstdint>

namespace host {
namespace {

struct CommandShape {
    std::string_view name;
    Action action;
    std::size_t operands;  // PORT, TEXT: how many words besides options
    bool takesSettings;
    bool takesRecvOptions;
};

// The parser reads operands by position: the first is parsed as PORT, and a second becomes TEXT.
const CommandShape kShapes[] = {
    {"list", Action::List, 0, false, false},  {"version", Action::Version, 0, false, false},
    {"send", Action::Send, 2, true, false},   {"recv", Action::Recv, 1, true, true},
    {"term", Action::Term, 1, true, false},
};

const CommandShape* FindShape(std::string_view name) {
    for (const CommandShape& shape : kShapes) {
        if (shape.name == name) return &shape;
    }
    return nullptr;
}

ParseResult Fail(std::string error, std::string_view topic) { return {std::nullopt, std::move(error), std::string(topic)}; }

ParseResult Help(std::string_view topic) {
    Command command;
    command.action = Action::Help;
    command.topic = std::string(topic);
    return {command, {}, {}};
}

// Splits "--name=value" into its halves; an option without "=" has no inline value.
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg) {
    // Only the first '=' splits, so a value may hold others: "--a=b=c" gives "--a" and "b=c".
    // "--a=" has an inline value that is empty, which differs from having none.
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

std::optional<std::int32_t> ParsePort(std::string_view text) {
    const std::optional<std::uint64_t> value = ParseDecimal(text);
    // The range check comes before the cast to 32 bits: 2147483647 passes, while 2147483648 is
    // refused instead of wrapping to a negative port.
    if (!value || *value == 0 || *value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string_view>& args) {
    if (args.empty()) return Fail("no command given", "");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args.size() == 1) return Help("");
        if (args.size() == 2 && FindShape(args[1]) != nullptr) return Help(args[1]);
        return Fail("help takes at most one command name", "");
    }
    const CommandShape* shape = FindShape(args[0]);
    if (shape == nullptr) return Fail("unknown command '" + std::string(args[0]) + "'", "");
    const std::string_view name = shape->name;

    Command command;
    command.action = shape->action;
    LineSettings settings;
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and the empty string are operands. After "--" so is everything else, which
        // lets TEXT begin with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help wins over whatever follows it, but an error in an earlier word has already
        // returned.
        if (arg == "--help" || arg == "-h") return Help(name);
        const auto [option, inlineValue] = SplitOption(arg);
        if (shape->takesRecvOptions && option == "--hex") {
            if (inlineValue) return Fail("--hex takes no value", name);
            command.hex = true;
            continue;
        }
        const bool isCount = shape->takesRecvOptions && option == "--count";
        if (!isCount && !(shape->takesSettings && LineSettings::Names(option))) {
            return Fail("unknown option '" + std::string(option) + "'", name);
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // Takes the next word whatever it looks like, even one starting with '-', and advances
            // i so the loop doesn't read it again as an operand.
            value = args[++i];
        } else {
            return Fail(std::string(option) + " needs a value", name);
        }
        if (isCount) {
            command.count = ParseDecimal(value);
            if (!command.count || *command.count == 0) {
                return Fail("--count takes a number of bytes from 1, not '" + std::string(value) + "'", name);
            }
            continue;
        }
        if (std::optional<std::string> error = settings.Take(option, value)) return Fail(*error, name);
    }
    // Waits until all options are in, since a later one can still change the settings.
    if (std::optional<std::string> conflict = settings.Conflict()) return Fail(*conflict, name);

    if (operands.size() < shape->operands) {
        // With no operands PORT is the missing one; a shortfall with one present can only be TEXT,
        // as no shape takes more than two.
        return Fail(operands.empty() ? "PORT is missing" : "TEXT is missing", name);
    }
    if (operands.size() > shape->operands) {
        // Names the first surplus word: for "recv 3 x" the shape takes one operand, so index 1 is
        // "x".
        return Fail("unexpected argument '" + std::string(operands[shape->operands]) + "'", name);
    }
    if (shape->operands >= 1) {
        const std::optional<std::int32_t> port = ParsePort(operands[0]);
        if (!port) return Fail("PORT is a port number from 1, not '" + std::string(operands[0]) + "'", name);
        command.port = *port;
    }
    if (shape->operands == 2) {
        if (operands[1].empty()) return Fail("TEXT is empty: there is nothing to send", name);
        command.text = std::string(operands[1]);
    }
    command.params = settings.params();
    return {command, {}, {}};
}

}  // namespace host
