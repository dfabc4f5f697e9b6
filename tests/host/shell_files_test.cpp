// The help, the manual page, the completions and the README against the command table: every
// option a command takes is documented in each, and the README's command lines take only
// options their commands have.
#include "core/shell_files.h"
#include "core/command_line.h"
#include "core/command_table.h"
#include "core/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace host {
namespace {

// Whether `word` stands in `text` as a word of its own, not as part of a longer option.
bool HasWord(const std::string& text, std::string_view word) {
    const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !part(text[at - 1]);
        const bool after = at + word.size() == text.size() || !part(text[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

std::string Roff(std::string_view word) {
    std::string out;
    for (const char c : word) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The words a completion lists for `command`, from its line "NAME) options='...'" (bash) or
// "(NAME) options=(...)" (zsh).
std::set<std::string> Offered(const std::string& script, const std::string& command, bool zsh) {
    const std::regex line(zsh ? "\\(" + command + "\\) options=\\(([^)]*)\\)" : command + "\\) options='([^']*)'");
    std::smatch found;
    if (!std::regex_search(script, found, line)) return {};
    std::istringstream words(found[1].str());
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

std::string Readme() {
    std::ifstream in(QEV_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CommandTable, EveryOptionIsInTheHelpTheManualPageAndBothCompletions) {
    const std::string man = ManPage("6.0.0");
    const std::string bash = BashCompletion();
    const std::string zsh = ZshCompletion();
    const std::string readme = Readme();
    ASSERT_FALSE(readme.empty());
    for (const CommandShape& shape : kCommands) {
        SCOPED_TRACE(std::string(shape.name));
        const std::string help = HelpText(shape.name);
        const std::size_t section = man.find(".SS " + std::string(shape.name) + "\n");
        ASSERT_NE(section, std::string::npos);
        const std::string manSection = man.substr(section, man.find(".SS ", section + 1) - section);
        EXPECT_TRUE(HasWord(readme, "qev-uart " + std::string(shape.name)));
        std::set<std::string> options;
        for (const OptionWord& option : OptionsOf(shape.name)) {
            options.emplace(option.word);
            if (option.word == "--help" || option.word == "-h") continue;
            EXPECT_TRUE(HasWord(help, option.word)) << option.word << " is not in the help";
            EXPECT_NE(manSection.find(Roff(option.word)), std::string::npos) << option.word << " is not in the page";
            if (option.word.substr(0, 2) == "--") {
                EXPECT_TRUE(HasWord(readme, option.word)) << option.word << " is not in the README";
            }
        }
        EXPECT_EQ(Offered(bash, std::string(shape.name), false), options);
        EXPECT_EQ(Offered(zsh, std::string(shape.name), true), options);
    }
}

TEST(CommandTable, TheReadmesCommandLinesTakeOnlyTheirCommandsOptions) {
    const std::string readme = Readme();
    const std::regex line("^\\$ qev-uart (\\w+)(.*)$");
    const std::regex option("(^| )(--?[a-z][-a-z]*)");
    int lines = 0;
    std::istringstream text(readme);
    for (std::string each; std::getline(text, each);) {
        std::smatch at;
        if (!std::regex_match(each, at, line)) continue;
        ++lines;
        const std::string command = at[1].str();
        // Up to a comment, a pipe or a redirection.
        const std::string rest = at[2].str().substr(0, at[2].str().find_first_of("#|<>"));
        SCOPED_TRACE(each);
        std::set<std::string> known;
        for (const OptionWord& o : OptionsOf(command)) known.emplace(o.word);
        ASSERT_FALSE(known.empty()) << "no command " << command;
        // After "--" every word is TEXT.
        const std::string options = rest.substr(0, rest.find(" -- "));
        for (auto word = std::sregex_iterator(options.begin(), options.end(), option); word != std::sregex_iterator();
             ++word) {
            EXPECT_EQ(known.count((*word)[2].str()), 1u) << (*word)[2].str();
        }
    }
    EXPECT_GT(lines, 10) << "the README's command lines were not found";
}

}  // namespace
}  // namespace host
