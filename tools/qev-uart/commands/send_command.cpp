#include "commands/commands.h"

#include "io/print.h"
#include "io/text_source.h"
#include "library/port_handle.h"
#include "library/write_text.h"
#include "platform/streams.h"

namespace host {

int RunSend(const Command& command) {
    const TextToSend toSend = TextOfCommand(command);
    if (toSend.status != 0) return toSend.status;
    // Standard input is read by now, so the library may have a terminal of its own there.
    const LibraryTerminal terminal(Stream::Input);
    if (!terminal.Ready()) {
        PrintError(terminal.Refusal("send"));
        return 1;
    }
    PortHandle port(command, LinesTo::Output, "; nothing was sent");
    if (!port) return 1;
    WriteText(port.Get(), toSend.text, IsTerminal(Stream::Errors));
    return 0;
}

}  // namespace host
