#include "commands/commands.h"

#include "core/failure_words.h"
#include "core/help.h"
#include "core/term_keys.h"
#include "io/print.h"
#include "io/text_source.h"
#include "library/port_handle.h"
#include "library/port_printer.h"
#include "library/write_text.h"
#include "platform/streams.h"
#include "platform/terminal.h"

#include <string>

namespace host {
namespace {

constexpr int kKeyWaitMs = 100;  // how soon a failed read or an interrupt is noticed

// The file the user names after Ctrl-T f, sent whole.
void SendFile(HANDLE handle, const InterruptHandler& interrupt) {
    PrintErrorText("qev-uart: file to send: ");
    const std::optional<std::string> name = ReadTypedLine([&interrupt] { return interrupt.Interrupted(); });
    if (!name || name->empty()) {
        PrintError("no file sent");
        return;
    }
    const TextSource source = ReadTextSource(*name);
    if (!source.problem.empty()) {
        PrintError(source.problem + "; nothing was sent");
        return;
    }
    WriteText(handle, source.text, true);
    PrintError("sent " + std::to_string(source.text.size()) + " bytes of '" + *name + "'");
}

}  // namespace

int RunTerm(const Command& command) {
    if (!IsTerminal(Stream::Input) || !IsTerminal(Stream::Output)) {
        PrintError("term needs a terminal on standard input and standard output: run it in a terminal, with "
                   "neither redirected (recv and send take files and pipes)");
        return 1;
    }
    PortHandle port(command, LinesTo::Output);
    if (!port) return 1;
    if (!TakeKeysOneByOne()) {
        PrintError("term needs a terminal on standard input");
        return 1;
    }
    PortPrinter printer(port);
    const InterruptHandler interrupt([&printer] { printer.Interrupt(); });
    // Only now: a Ctrl-C answered by the prompt must already close the port in order.
    PrintError("connected to " + port.Name() + "; Ctrl-] quits, Ctrl-T h shows the menu; received text comes in "
               "bursts, once a second");
    TermKeys keys(command.lineEnd);
    std::string typed;
    bool quit = false;
    while (!quit && !printer.Finished() && !interrupt.Interrupted()) {
        typed.clear();
        if (WaitForKeys(typed, kKeyWaitMs) == KeyWait::Closed) break;
        try {
            for (const KeyEvent& event : keys.Feed(typed)) {
                switch (event.kind) {
                    case KeyEvent::Kind::Send:
                        WriteText(port.Get(), event.text);
                        if (command.echo) PrintOut(event.echo);
                        break;
                    case KeyEvent::Kind::Quit: quit = true; break;
                    case KeyEvent::Kind::Literally:
                        TakeNextKeyLiterally();
                        PrintError("the next key goes out as it is");
                        break;
                    case KeyEvent::Kind::LiteralTaken: TakeKeysOneByOne(); break;
                    case KeyEvent::Kind::SendFile: SendFile(port.Get(), interrupt); break;
                    case KeyEvent::Kind::Help: PrintErrorText(TermMenuText()); break;
                    case KeyEvent::Kind::UnknownMenuKey:
                        PrintError("Ctrl-T is not followed by that key; Ctrl-T h shows the menu");
                        break;
                }
            }
        } catch (const wexception&) {
            // The interrupt closed the port under this write.
            if (interrupt.Interrupted()) break;
            throw;
        }
    }
    printer.Stop();
    if (interrupt.Interrupted()) return interrupt.ExitStatus();
    if (printer.Error()) {
        PrintError(LibraryErrorWords(*printer.Error()));
        return 1;
    }
    return 0;
}

}  // namespace host
