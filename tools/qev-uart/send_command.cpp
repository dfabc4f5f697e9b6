/*
 * Sends the command's text through a port held for this call; 1 means unopened.
 */
#include "commands.h"

#include "port_handle.h"
#include "write_text.h"

namespace host {

int RunSend(const Command& command) {
    PortHandle port(command.port, command.params);
    if (!port) return 1;
    WriteText(port.get(), command.text);
    return 0;
}

}  // namespace host
