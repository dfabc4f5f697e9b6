#include "commands.h"

#include "hex_dump.h"
#include "port_handle.h"
#include "print.h"
#include "terminal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host {

int RunRecv(const Command& command) {
    PortHandle port(command.port, command.params);
    if (!port) return 1;
    // Ctrl-C closes the port, which ends the waiting read, and the output is finished in order.
    const InterruptHandler interrupt([&port] { port.Close(); });
    HexDump hex;
    std::uint64_t received = 0;
    while (!interrupt.interrupted() && (!command.count || received < *command.count)) {
        std::vector<unsigned char> bytes;
        try {
            QEV_UART_Read(port.get(), &bytes);
        } catch (const wexception&) {
            // A read that starts just after the interrupt closed the port fails; that is the end.
            if (interrupt.interrupted()) break;
            throw;
        }
        std::size_t take = bytes.size();
        if (command.count) take = static_cast<std::size_t>(std::min<std::uint64_t>(take, *command.count - received));
        received += take;
        PrintOut(command.hex ? hex.Feed(bytes.data(), take)
                             : std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take)));
    }
    if (command.hex) PrintOut(hex.Finish());
    return interrupt.interrupted() ? kInterruptedStatus : 0;
}

}  // namespace host
