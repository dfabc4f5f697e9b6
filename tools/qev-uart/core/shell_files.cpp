/*
 * Writes the man page and the bash and zsh completion scripts as text, from the command table, the
 * options of each command and the words of the line settings, so a command added to the table
 * reaches all three. The two scripts share one shell fragment for PORT, which offers listed paths,
 * port names and the profile names in the configuration file. Both scripts decide in the same
 * order: the command, then the value of the option before the cursor, then options, then PORT.
 */
#include "core/shell_files.h"

#include "core/command_line.h"
#include "core/command_table.h"
#include "core/help.h"
#include "core/line_settings.h"

#include <vector>

namespace host {
namespace {

// Text as roff shows it in a block without filling: a backslash written as one, and a line
// that starts with a control character kept as text.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // A line starting with '.' or an apostrophe would be run as a roff request; \& is a
        // character of no width that stops this, so ".x" becomes "\&.x".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare '-' may be set as a typographic hyphen; \- keeps options such as --baud fit
            // to copy and search for.
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// The text has to end with a line break: .fi is a request only at the start of a line, and
// otherwise it would be shown as text and filling would stay off.
std::string Preformatted(std::string_view text) { return ".nf\n" + Roff(text) + ".fi\n"; }

// Words for a shell, each in single quotes.
std::string Quoted(std::string_view word) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so an apostrophe closes them, stands escaped,
    // and opens them again: it's becomes 'it'\''s'.
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Joined(const std::vector<OptionWord>& options, bool values) {
    std::string words;
    for (const OptionWord& o : options) {
        // With `values` true only the options that take a value are kept, which the scripts use to
        // know that the next word is no operand.
        if (o.takesValue != values) continue;
        if (!words.empty()) words += ' ';
        words += o.word;
    }
    return words;
}

std::string AllOptions(const std::vector<OptionWord>& options) {
    std::string words;
    for (const OptionWord& o : options) words += (words.empty() ? "" : " ") + std::string(o.word);
    return words;
}

// The shell words of the commands, in the table's order.
std::string CommandNames() {
    std::string names;
    for (const CommandShape& shape : kCommands) names += (names.empty() ? "" : " ") + std::string(shape.name);
    return names;
}

// PORT and TEXT, as many as the command takes.
std::string Operands(const CommandShape& shape) {
    // The scripts only test whether this is above 0; a command with PORT and TEXT gives "2".
    return std::to_string((shape.takesPort ? 1 : 0) + (shape.takesText ? 1 : 0));
}

// Each line setting that takes words, with its words joined by spaces.
std::vector<std::pair<std::string, std::string>> SettingWords() {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& [option, words] : LineSettings::All()) {
        // A setting that takes a number has no words to offer, so it gets no case of its own and
        // falls to the scripts' general test for options with a value.
        if (words.empty()) continue;
        std::string list;
        for (const std::string_view word : words) list += (list.empty() ? "" : " ") + std::string(word);
        settings.emplace_back(option, list);
    }
    return settings;
}

// A listing only reads what the system tells of its ports; with a state directory that is not
// there, it keeps nothing, so a completion never stands for the listing the user saw.
constexpr std::string_view kPortWords =
    "XDG_STATE_HOME=/nonexistent qev-uart list 2>/dev/null |\n"
    "        sed -n -e '/^[^ ]/p' -e 's/^    PortName: //p' | grep -v '^(not set)$'\n"
    "    local config=\"${XDG_CONFIG_HOME:-$HOME/.config}/qev-uart/config\"\n"
    "    [ -r \"$config\" ] && sed -n 's/^[[:space:]]*\\[\\([^]]*\\)\\][[:space:]]*$/\\1/p' \"$config\"\n";

}  // namespace

std::string ManPage(std::string_view version) {
    std::string page = ".TH QEV-UART 1 \"\" \"qev-uart " + std::string(version) +
                       "\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "qev-uart \\- list serial ports and talk to them through the QEV_SDK_Uart library\n"
                       ".SH SYNOPSIS\n";
    std::string usage;
    // Nothing is put between the usages, so each has to bring its own line break.
    for (const CommandShape& shape : kCommands) usage += shape.usage;
    page += Preformatted(usage);
    page += ".SH DESCRIPTION\n" + Preformatted(HelpText(""));
    page += ".SH COMMANDS\n";
    for (const CommandShape& shape : kCommands) {
        page += ".SS " + Roff(shape.name) + "\n" + Preformatted(HelpText(shape.name));
    }
    // This part is roff already, with its escapes written by hand; passed through Roff, the .TP
    // and .I requests would show as text.
    page +=
        ".SH FILES\n"
        ".TP\n"
        ".I $XDG_CONFIG_HOME/qev\\-uart/config\n"
        "(without that variable, ~/.config/qev\\-uart/config): the profiles, chosen by name as PORT.\n"
        ".TP\n"
        ".I $XDG_STATE_HOME/qev\\-uart/listing\n"
        "(without that variable, ~/.local/state/qev\\-uart/listing): the ports the last listing showed,\n"
        "against which a port number is checked.\n";
    return page;
}

std::string BashCompletion() {
    // COMPREPLY is emptied first, so each early return in the script offers nothing unless it has
    // just filled it. Word 0 is the program and word 1 the command.
    std::string script =
        "# bash completion for qev-uart, made from its command table\n"
        "_qev_uart_ports() {\n"
        "    " +
        std::string(kPortWords) +
        "}\n"
        "\n"
        "_qev_uart() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    COMPREPLY=()\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=($(compgen -W " +
        Quoted(CommandNames() + " help --help --version") +
        " -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    local options='' valued='' operands=0\n"
        "    case ${COMP_WORDS[1]} in\n";
    for (const CommandShape& shape : kCommands) {
        const std::vector<OptionWord> options = OptionsOf(shape.name);
        // One case for each command sets the three variables the rest of the script works from.
        // The name is written as a bare case pattern, so it must hold no character special to the
        // shell.
        script += "        " + std::string(shape.name) + ") options=" + Quoted(AllOptions(options)) +
                  " valued=" + Quoted(Joined(options, true)) + " operands=" + Operands(shape) + " ;;\n";
    }
    script += "        help) [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -W " + Quoted(CommandNames()) +
              " -- \"$cur\")); return ;;\n"
              "        *) return ;;\n"
              "    esac\n"
              "    case $prev in\n"
              "        --file|--log) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    // The words a line setting takes; any other value is the user's to write.
    for (const auto& [option, list] : SettingWords()) {
        // These cases have to come before the loop over $valued in the script, which returns
        // without candidates for an option whose value is the user's to write.
        script += "        " + option + ") COMPREPLY=($(compgen -W " + Quoted(list) + " -- \"$cur\")); return ;;\n";
    }
    // The operands before the cursor are counted from word 2. An option in $valued makes the loop
    // skip the next word: after "--baud 9600" given is still 0 and ports are offered, where 9600
    // would otherwise count as PORT. A lone "-" does not match -?* and counts as an operand. IFS
    // is set to a line break alone so that a port name with a space stays one candidate.
    script +=
        "    esac\n"
        "    local word\n"
        "    for word in $valued; do [ \"$prev\" = \"$word\" ] && return; done\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    # The first operand is PORT, for the commands that take one.\n"
        "    local i v given=0 skip=0\n"
        "    for ((i = 2; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        if [ $skip -eq 1 ]; then skip=0; continue; fi\n"
        "        case $word in\n"
        "            --*=*) ;;\n"
        "            -?*) for v in $valued; do [ \"$word\" = \"$v\" ] && skip=1; done ;;\n"
        "            *) given=$((given + 1)) ;;\n"
        "        esac\n"
        "    done\n"
        "    if [ \"$operands\" -gt 0 ] && [ $given -eq 0 ]; then\n"
        "        local IFS=$'\\n'\n"
        "        COMPREPLY=($(compgen -W \"$(_qev_uart_ports)\" -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -F _qev_uart qev-uart\n";
    return script;
}

std::string ZshCompletion() {
    // The #compdef line has to stay the first of the file, as zsh's completion system reads it
    // there to tie the script to qev-uart.
    std::string script =
        "#compdef qev-uart\n"
        "# zsh completion for qev-uart, made from its command table\n"
        "_qev_uart_ports() {\n"
        "    " +
        std::string(kPortWords) +
        "}\n"
        "\n"
        "_qev-uart() {\n"
        "    local -a commands options valued values\n"
        "    commands=(\n";
    for (const CommandShape& shape : kCommands) {
        // _describe takes what stands before the colon as the candidate and the rest as its
        // description; Quoted keeps an apostrophe in a summary from ending the word.
        script += "        " + Quoted(std::string(shape.name) + ":" + std::string(shape.summary)) + "\n";
    }
    script +=
        "    )\n"
        "    if (( CURRENT == 2 )); then\n"
        "        _describe -t commands 'qev-uart command' commands\n"
        "        return\n"
        "    fi\n"
        "    local operands=0\n"
        "    case $words[2] in\n";
    for (const CommandShape& shape : kCommands) {
        const std::vector<OptionWord> options = OptionsOf(shape.name);
        // The lists are zsh arrays here, not quoted strings as in bash, so the option words stand
        // bare between the parentheses.
        script += "        (" + std::string(shape.name) + ") options=(" + AllOptions(options) + ") valued=(" +
                  Joined(options, true) + ") operands=" + Operands(shape) + " ;;\n";
    }
    script +=
        "        (*) return 1 ;;\n"
        "    esac\n"
        "    case $words[CURRENT-1] in\n"
        "        (--file|--log) _files; return ;;\n";
    for (const auto& [option, list] : SettingWords()) {
        script += "        (" + option + ") values=(" + list + "); compadd -a values; return ;;\n";
    }
    // The (Ie) subscript gives the place of an exact match in the array, or 0 for none, so it
    // serves as a truth value. zsh counts words from 1, which makes the command word 2 and the
    // first operand word 3 at the earliest. For "--baud 9600" the inner i++ steps onto 9600 and
    // the loop's own i++ past it, so given stays 0. The call on the last line makes the first
    // completion work, when zsh loads the file and runs it as the function's body.
    script +=
        "    esac\n"
        "    (( ${valued[(Ie)$words[CURRENT-1]]} )) && return 1\n"
        "    if [[ $PREFIX == -* ]]; then\n"
        "        compadd -a options\n"
        "        return\n"
        "    fi\n"
        "    # The first operand is PORT, for the commands that take one.\n"
        "    local i given=0\n"
        "    for (( i = 3; i < CURRENT; i++ )); do\n"
        "        case $words[i] in\n"
        "            (--*=*) ;;\n"
        "            (-?*) (( ${valued[(Ie)$words[i]]} )) && (( i++ )) ;;\n"
        "            (*) (( given++ )) ;;\n"
        "        esac\n"
        "    done\n"
        "    if (( operands > 0 && given == 0 )); then\n"
        "        local -a ports\n"
        "        ports=(${(f)\"$(_qev_uart_ports)\"})\n"
        "        compadd -a ports\n"
        "    fi\n"
        "}\n"
        "\n"
        "_qev-uart \"$@\"\n";
    return script;
}

}  // namespace host
