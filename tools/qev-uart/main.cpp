// qev-uart: the library's host program, and the reference example of a host. It uses the
// six exports of QEV_SDK_Uart.h and nothing else of the library.
#include "commands/commands.h"
#include "core/failure_words.h"
#include "core/help.h"
#include "core/unicode.h"
#include "io/config_file.h"
#include "io/print.h"
#include "platform/encoding.h"
#include "platform/terminal.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Run(const host::Command& command) {
    switch (command.action) {
        case host::Action::Help: host::PrintOut(host::HelpText(command.topic)); return 0;
        case host::Action::ProgramVersion: return host::RunProgramVersion();
        case host::Action::Run: return host::EntryPointOf(command.name)(command);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const host::TerminalModes modes;
    const std::vector<std::string> arguments = host::ProgramArguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    const host::ConfigFile config = host::ReadConfigFile();
    const host::ParseResult parsed = host::ParseCommandLine(args, config.profiles.profiles);
    // A PORT may name a profile, and one of a file with a mistake in it is not to be guessed.
    if (config.profiles.error && parsed.command && !parsed.command->port.empty()) {
        host::PrintError(config.path + ", " + *config.profiles.error);
        return 2;
    }
    if (!parsed.command) {
        host::PrintError(parsed.error);
        std::fputs(host::UsageText(parsed.topic).c_str(), stderr);
        return 2;
    }
    try {
        return Run(*parsed.command);
    } catch (const wexception& e) {
        const std::string message = host::Utf16ToUtf8(e.what());
        host::PrintError(host::LibraryErrorWords(message));
        if (parsed.command->verbose) host::PrintError("the library said: " + message);
    } catch (const std::exception& e) {
        host::PrintError(e.what());
    }
    return 1;
}
