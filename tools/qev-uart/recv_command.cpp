#include "commands.h"

#include "hex_dump.h"
#include "port_handle.h"
#include "print.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host {

int RunRecv(const Command& command) {
    PortHandle port(command.port, command.params);
    if (!port) return 1;
    HexDump hex;
    std::uint64_t received = 0;
    while (!command.count || received < *command.count) {
        std::vector<unsigned char> bytes;
        QEV_UART_Read(port.get(), &bytes);
        std::size_t take = bytes.size();
        if (command.count) take = static_cast<std::size_t>(std::min<std::uint64_t>(take, *command.count - received));
        received += take;
        PrintOut(command.hex ? hex.Feed(bytes.data(), take)
                             : std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take)));
    }
    if (command.hex) PrintOut(hex.Finish());
    return 0;
}

}  // namespace host
