#include "commands/commands.h"

#include "io/print.h"
#include "io/text_source.h"
#include "library/port_handle.h"
#include "library/write_text.h"
#include "platform/encoding.h"
#include "platform/streams.h"

namespace host {

int RunSend(const Command& command) {
    std::string text = command.text;
    if (command.file) {
        const TextSource source = ReadTextSource(*command.file);
        if (!source.problem.empty()) {
            PrintError(source.problem);
            return source.usage ? 2 : 1;
        }
        text = source.text;
    }
    if (const std::optional<std::size_t> outside = FirstCharacterOutsideCodePage(text)) {
        PrintError("the text holds a character at byte " + std::to_string(*outside) +
                   " that the system's code page cannot carry, and the library sends text in that code page");
        return 2;
    }
    // Standard input is read by now, so the library may have a terminal of its own there.
    const LibraryTerminal terminal(Stream::Input);
    if (!terminal.Ready()) {
        PrintError("send needs a terminal for the library's writes, and none could be had (" + terminal.Problem() +
                   "): run it in a terminal");
        return 1;
    }
    PortHandle port(command, LinesTo::Output, "; nothing was sent");
    if (!port) return 1;
    WriteText(port.Get(), text, IsTerminal(Stream::Errors));
    return 0;
}

}  // namespace host
