#include "commands.h"

#include "port_handle.h"
#include "port_printer.h"
#include "print.h"
#include "terminal.h"
#include "unicode.h"
#include "write_text.h"

#include <string>

namespace host {
namespace {
constexpr char kQuitKey = '\x1d';  // Ctrl-]
constexpr int kKeyWaitMs = 100;    // how soon a failed read or an interrupt is noticed
}  // namespace

int RunTerm(const Command& command) {
    PortHandle port(command.port, command.params);
    if (!port) return 1;
    if (!TakeKeysOneByOne()) {
        PrintError("term needs a terminal on standard input");
        return 1;
    }
    PortPrinter printer(port);
    const InterruptHandler interrupt([&printer] { printer.Interrupt(); });
    // Only now: a Ctrl-C answered by the prompt must already close the port in order.
    PrintError("connected to port " + std::to_string(command.port) + "; Ctrl-] quits");
    std::string typed;
    bool quit = false;
    while (!quit && !printer.finished() && !interrupt.interrupted()) {
        if (WaitForKeys(typed, kKeyWaitMs) == KeyWait::Closed) break;
        const std::size_t quitAt = typed.find(kQuitKey);
        if (quitAt != std::string::npos) {
            typed.resize(quitAt);
            quit = true;
        }
        // A character whose bytes are still coming waits for the rest.
        const std::size_t complete = quit ? typed.size() : CompleteUtf8Prefix(typed);
        try {
            WriteText(port.get(), std::string_view(typed).substr(0, complete));
        } catch (const wexception&) {
            // The interrupt closed the port under this write.
            if (interrupt.interrupted()) break;
            throw;
        }
        typed.erase(0, complete);
    }
    printer.Stop();
    if (interrupt.interrupted()) return kInterruptedStatus;
    if (printer.error()) {
        PrintError(*printer.error());
        return 1;
    }
    return 0;
}

}  // namespace host
