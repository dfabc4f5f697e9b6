#include "commands/commands.h"

#include "core/hex_dump.h"
#include "core/reply_end.h"
#include "core/timestamps.h"
#include "core/unicode.h"
#include "io/local_time.h"
#include "io/print.h"
#include "io/session_log.h"
#include "library/lasting_port.h"
#include "platform/streams.h"
#include "platform/terminal.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

int RunRecv(const Command& command) {
    // Redirected, standard output holds the received bytes only; the library reads with a
    // terminal of the program's own and its lines go to standard error.
    const bool redirected = !IsTerminal(Stream::Output);
    SessionLog log(command.log);
    if (!log.Ready()) {
        PrintError(log.Problem());
        return 1;
    }
    LastingPort port(command, redirected ? LinesTo::Errors : LinesTo::Output);
    // Ctrl-C closes the port, which ends the waiting read, and the output is finished in order.
    const InterruptHandler interrupt([&port] { port.Close(); });
    const auto stop = [&interrupt] { return interrupt.Interrupted(); };
    if (!port.Open(stop)) return interrupt.Interrupted() ? interrupt.ExitStatus() : 1;
    // Only now: the open moves standard output for its lines, and on Windows the standard
    // handle with it.
    LibraryTerminal terminal(Stream::Output);
    if (!terminal.Ready()) {
        PrintError(terminal.Refusal("recv"));
        return 1;
    }
    HexDump hex;
    LineStamper shownStamps;
    LineStamper loggedStamps;
    // Tells the display of status lines where its line stands; a redirected output is data.
    const auto show = [&terminal, redirected](std::string_view shown) {
        if (!redirected) NoteShown(shown);
        return terminal.WriteData(shown);
    };
    ReplyEnd end(command.count, std::nullopt);
    bool written = true;
    while (written && !interrupt.Interrupted() && !end.Reached()) {
        std::vector<unsigned char> bytes;
        try {
            QEV_UART_Read(port.Port().Get(), &bytes);
        } catch (const wexception& e) {
            // A read that starts just after the interrupt closed the port fails; that is the end.
            if (interrupt.Interrupted()) break;
            if (port.Reopen(Utf16ToUtf8(e.what()), stop)) continue;
            if (interrupt.Interrupted()) break;
            throw;
        }
        const std::string_view piece(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::size_t take = end.Take(piece);
        if (take == 0) continue;
        const std::string stamp = command.timestamps ? TimestampNow() : std::string();
        log.Write(loggedStamps.Feed(piece.substr(0, take), stamp));
        written = show(
            shownStamps.Feed(command.hex ? hex.Feed(bytes.data(), take) : std::string(piece.substr(0, take)), stamp));
    }
    if (command.hex && written) written = show(hex.Finish());
    if (!written) {
        PrintError("the received bytes could not be written to standard output");
        return 1;
    }
    if (const std::optional<std::string> failure = log.Failure()) {
        PrintError(*failure);
        return 1;
    }
    return interrupt.Interrupted() ? interrupt.ExitStatus() : 0;
}

}  // namespace host
