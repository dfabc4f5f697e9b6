/*
 * Reads the program's arguments into a Command, or into an error with the command whose usage fits
 * it. Parse finds the command's row, sorts the words into options, line settings and operands, and
 * checks the combination once all words are read. ParseCommandLine runs Parse once to learn which
 * word is PORT; if that word names a profile, it builds a longer line with the profile's options
 * in front and parses again. The option names live in one table, which also answers OptionsOf and
 * OptionTakesValue, so parsing and those listings agree.
 */
#include "core/command_line.h"

#include "core/command_table.h"
#include "core/decimal.h"
#include "core/line_settings.h"
#include "core/port_names.h"
#include "core/profiles.h"
#include "core/unicode.h"

#include <cstdint>

namespace host {
namespace {

// One spelling of an option and the bit it stands for. An empty shortName means there is no short
// form.
struct OptionName {
    std::string_view name;
    std::string_view shortName;
    Option option;
    bool takesValue;
};

// OptionsOf lists options in the order of these rows. kDetails has no row of its own: FindOption
// puts it in place of kVerbose.
const OptionName kOptionNames[] = {
    {"--hex", "", kHex, false},       {"--count", "", kCount, true},       {"--verbose", "-v", kVerbose, false},
    {"--quiet", "-q", kQuiet, false}, {"--file", "", kFile, true},         {"--json", "", kJson, false},
    {"--eol", "", kEol, true},        {"--echo", "", kEcho, false},        {"--keep", "", kKeep, false},
    {"--wait", "", kWait, false},     {"--until", "", kUntil, true},       {"--timeout", "", kTimeout, true},
    {"--log", "", kLog, true},        {"--log-sent", "", kLogSent, false}, {"--timestamp", "", kTimestamp, false},
    {"--map", "", kMap, true},
};

// list -v asks for details; the other commands' -v for the library's lines.
std::optional<Option> FindOption(const CommandShape& shape, std::string_view name) {
    for (const OptionName& o : kOptionNames) {
        // The test for an empty shortName keeps an empty name from matching the rows that have no
        // short form.
        if (name != o.name && (o.shortName.empty() || name != o.shortName)) continue;
        // For list the options are kDetails | kJson, 32 + 64 = 96. The bit of kVerbose, 4, is not
        // among them, so without this exchange -v would be unknown there.
        const Option option = o.option == kVerbose && (shape.options & kDetails) != 0 ? kDetails : o.option;
        if ((shape.options & option) != 0) return option;
    }
    return std::nullopt;
}

bool TakesValue(Option option) {
    for (const OptionName& o : kOptionNames) {
        if (o.option == option) return o.takesValue;
    }
    // Reached for kDetails, which has no row; false is right for it, as it comes from --verbose, a
    // flag.
    return false;
}

ParseResult Fail(std::string error, std::string_view topic) {
    return {std::nullopt, std::move(error), std::string(topic)};
}

ParseResult Just(Action action, std::string_view topic) {
    Command command;
    command.action = action;
    command.topic = std::string(topic);
    return {command, {}, {}};
}

// Splits "--name=value" into its halves; an option without "=" has no inline value.
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg) {
    // Splits at the first '=', so a value may hold more of them: --until=a=b gives --until and
    // a=b.
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// "-1" is a port number, even if not a good one, rather than an option.
bool IsOperand(std::string_view arg) { return arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9'); }

// Returns the reason when the value is refused. A refused value may already be stored in `command`
// by then; Parse drops that command and returns the error alone.
std::optional<std::string> TakeValue(Command& command, Option option, std::string_view value) {
    switch (option) {
        case kCount:
            command.count = ParseDecimal(value);
            if (!command.count || *command.count == 0) {
                return "--count takes a number of bytes from 1, not '" + std::string(value) + "'";
            }
            return std::nullopt;
        case kFile:
            // An empty value can come as --file= or as an empty word after --file.
            if (value.empty()) return std::string("--file needs the name of a file");
            command.file = std::string(value);
            return std::nullopt;
        case kUntil:
            if (value.empty()) return std::string("--until needs the text that ends the reply");
            command.until = std::string(value);
            return std::nullopt;
        case kTimeout:
            command.timeoutSeconds = ParseDecimal(value);
            // The upper bound is one day: 24 * 3600 = 86400 seconds, itself still accepted.
            if (!command.timeoutSeconds || *command.timeoutSeconds == 0 || *command.timeoutSeconds > 86400) {
                return "--timeout takes a number of seconds from 1 to 86400, not '" + std::string(value) + "'";
            }
            return std::nullopt;
        case kLog:
            if (value.empty()) return std::string("--log needs the name of a file");
            command.log = std::string(value);
            return std::nullopt;
        case kMap: return TakeCharMap(value, command.map);
        case kEol:
            // Compared as written, so CR in capitals is refused, unlike the flags of --map.
            if (value == "cr") command.lineEnd = LineEnd::Cr;
            else if (value == "lf") command.lineEnd = LineEnd::Lf;
            else if (value == "crlf") command.lineEnd = LineEnd::CrLf;
            else return "--eol takes cr, lf or crlf, not '" + std::string(value) + "'";
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Sets the switch of an option without a value. Parse sends options that take one to TakeValue
// instead, so they have no case here.
void TakeFlag(Command& command, Option option) {
    switch (option) {
        case kHex: command.hex = true; break;
        case kVerbose: command.verbose = true; break;
        case kQuiet: command.quiet = true; break;
        case kDetails: command.details = true; break;
        case kJson: command.json = true; break;
        case kEcho: command.echo = true; break;
        case kKeep: command.keep = true; break;
        case kWait: command.wait = true; break;
        case kLogSent: command.logSent = true; break;
        case kTimestamp: command.timestamps = true; break;
        default: break;
    }
}

// Refuses text that reads as a port number but yields none. Other text that is not empty passes,
// since it may be a path, a port name or a profile's name; whether such a port exists is not
// looked at here.
std::optional<std::string> CheckPort(std::string_view port) {
    const PortNumber number = ReadPortNumber(port);
    if (number.written && !number.number) {
        return "port number " + std::string(port) + " is invalid: ports are numbered from 1 (see 'qev-uart list')";
    }
    if (port.empty()) return std::string("PORT is empty: give a port number, a device path or a port name");
    return std::nullopt;
}

}  // namespace

// `portAt`: where PORT stands in `args`, when the line names one.
ParseResult Parse(const std::vector<std::string_view>& args, std::size_t& portAt) {
    if (args.empty()) return Fail("no command given", "");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args.size() == 1) return Just(Action::Help, "");
        if (args.size() == 2 && FindCommand(args[1]) != nullptr) return Just(Action::Help, args[1]);
        return Fail("help takes at most one command name", "");
    }
    if (args[0] == "--version") {
        if (args.size() == 1) return Just(Action::ProgramVersion, "");
        return Fail("--version takes nothing after it", "");
    }
    const CommandShape* shape = FindCommand(args[0]);
    if (shape == nullptr) return Fail("unknown command '" + std::string(args[0]) + "'", "");
    // Views the row's own text in kCommands, not args[0]. Command keeps this view, and the row
    // outlives the words that ParseCommandLine builds for its second pass.
    const std::string_view name = shape->name;

    Command command;
    command.action = Action::Run;
    command.name = name;
    LineSettings settings;
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || IsOperand(arg)) {
            // Operands start at index 1, since args[0] is the command, so a caller that starts
            // `portAt` at 0 can read 0 as no operand.
            if (operands.empty()) portAt = i;
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Ends the reading at once, so a missing PORT does not matter. A mistake earlier in the
        // line has already been reported instead.
        if (arg == "--help" || arg == "-h") return Just(Action::Help, name);
        const auto [optionName, inlineValue] = SplitOption(arg);
        const std::optional<Option> option = FindOption(*shape, optionName);
        // A line setting is known only to commands that take settings: with list, --baud is an
        // unknown option.
        const bool setting = shape->takesSettings && LineSettings::Names(optionName);
        if (!option && !setting) return Fail("unknown option '" + std::string(optionName) + "'", name);
        if (option && !TakesValue(*option)) {
            // A flag written as --hex=1 is refused rather than having its value dropped.
            if (inlineValue) return Fail(std::string(optionName) + " takes no value", name);
            TakeFlag(command, *option);
            continue;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next word is the value whatever it looks like, so --count --hex reads --hex as
            // the number and fails. Moving `i` on keeps the word from being read again as an
            // option or operand.
            value = args[++i];
        } else {
            return Fail(std::string(optionName) + " needs a value", name);
        }
        const std::optional<std::string> error =
            option ? TakeValue(command, *option, value) : settings.Take(optionName, value);
        if (error) return Fail(*error, name);
    }
    // These checks wait for the end of the loop, so that the order of the options does not matter:
    // --log-sent may stand before --log.
    if (std::optional<std::string> conflict = settings.Conflict()) return Fail(*conflict, name);
    if (command.verbose && command.quiet) return Fail("--verbose and --quiet cannot go together", name);
    if (command.logSent && !command.log) return Fail("--log-sent needs --log FILE", name);

    // How many operands the line must hold: 0 for list, 2 for 'send 1 hi', and 1 for 'send 1
    // --file f', where the file takes the place of TEXT.
    const std::size_t wanted = (shape->takesPort ? 1u : 0u) + (shape->takesText && !command.file ? 1u : 0u);
    if (operands.size() < wanted) {
        return Fail(operands.empty() ? "PORT is missing" : "TEXT is missing (or give --file FILE)", name);
    }
    if (operands.size() > wanted) {
        // With 'recv 1 2', `wanted` is 1 and operands[1], the first word too many, is named.
        return Fail("unexpected argument '" + std::string(operands[wanted]) + "'", name);
    }
    if (shape->takesPort) {
        if (std::optional<std::string> error = CheckPort(operands[0])) return Fail(*error, name);
        command.port = std::string(operands[0]);
    }
    // Two are wanted only when the command takes both PORT and TEXT and no --file was given, so
    // operands[1] is TEXT.
    if (wanted == 2) {
        const std::string_view text = operands[1];
        if (text.empty()) return Fail("TEXT is empty: there is nothing to send", name);
        // From here on a lone - is the same as --file -. IsOperand lets it through as an operand
        // because it is shorter than two characters.
        if (text == "-") {
            command.file = "-";
        } else if (const std::optional<std::size_t> bad = FirstInvalidUtf8(text)) {
            return Fail("TEXT is not UTF-8 text: byte " + std::to_string(*bad) +
                            " starts no valid character, and the library sends text only",
                        name);
        } else {
            command.text = std::string(text);
        }
    }
    // The argument is true when the defaults are to fill in settings not given, and false under
    // --keep.
    command.params = settings.Params(!command.keep);
    command.settings = settings.Given();
    return {command, {}, {}};
}

ParseResult ParseCommandLine(const std::vector<std::string_view>& args, const std::vector<Profile>& profiles) {
    std::size_t portAt = 0;
    ParseResult given = Parse(args, portAt);
    // Errors, help, the version and commands without an operand need no profile. The command line
    // must therefore be good on its own before a profile is looked up.
    if (!given.command || given.command->action != Action::Run || portAt == 0) return given;
    const Profile* profile = FindProfile(profiles, given.command->port);
    if (profile == nullptr) return given;
    // Not null: a Run command's name was taken from a row of kCommands.
    const CommandShape& shape = *FindCommand(given.command->name);
    if (!profile->port) {
        return Fail("profile '" + profile->name + "' gives no port: add a line 'port = PATH' to it", shape.name);
    }
    // The profile's options that this command takes come first, so that the command line's
    // own override them; its port takes the place of its name.
    std::vector<std::string> words{std::string(args[0])};
    // Options the command does not take are skipped, not refused, so one profile can serve several
    // commands: its --echo counts for term and is passed over for recv.
    for (const auto& [option, value] : profile->options) {
        if (!FindOption(shape, option) && !(shape.takesSettings && LineSettings::Names(option))) continue;
        words.push_back(option);
        // An option with an empty value goes in as a bare word, the form a flag needs.
        if (!value.empty()) words.push_back(value);
    }
    for (std::size_t i = 1; i < args.size(); ++i) words.emplace_back(i == portAt ? *profile->port : args[i]);
    // Made once `words` is complete, since adding to it can move the strings and leave earlier
    // views dangling. The Command that Parse returns copies the text it keeps, so it may outlive
    // both vectors.
    const std::vector<std::string_view> line(words.begin(), words.end());
    // The second pass looks up no profile, so a profile's port that is itself a profile's name is
    // taken as a plain port.
    std::size_t ignored = 0;
    ParseResult chosen = Parse(line, ignored);
    if (!chosen.command) chosen.error = "with profile '" + profile->name + "': " + chosen.error;
    return chosen;
}

std::vector<OptionWord> OptionsOf(std::string_view name) {
    std::vector<OptionWord> options;
    const CommandShape* shape = FindCommand(name);
    if (shape == nullptr) return options;
    for (const OptionName& o : kOptionNames) {
        // Asks by the long name, so list shows --verbose through the same exchange for kDetails
        // that Parse uses.
        if (!FindOption(*shape, o.name)) continue;
        options.push_back({o.name, o.takesValue, {}});
        if (!o.shortName.empty()) options.push_back({o.shortName, o.takesValue, {}});
    }
    if (shape->takesSettings) {
        for (auto& [option, words] : LineSettings::All()) options.push_back({option, true, std::move(words)});
    }
    // Parse handles these two itself, so they are in no table and are added for each known
    // command.
    options.push_back({"--help", false, {}});
    options.push_back({"-h", false, {}});
    return options;
}

// Short forms are not looked up: --verbose gives false, but -v gives none.
std::optional<bool> OptionTakesValue(std::string_view option) {
    if (LineSettings::Names(option)) return true;
    for (const OptionName& o : kOptionNames) {
        if (o.name == option) return o.takesValue;
    }
    return std::nullopt;
}

}  // namespace host
