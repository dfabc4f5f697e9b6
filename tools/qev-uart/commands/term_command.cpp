#include "commands/commands.h"

#include "core/char_map.h"
#include "core/failure_words.h"
#include "core/help.h"
#include "core/line_settings.h"
#include "core/modem_lines.h"
#include "core/term_keys.h"
#include "core/unicode.h"
#include "io/print.h"
#include "io/session_log.h"
#include "io/text_source.h"
#include "library/lasting_port.h"
#include "library/port_printer.h"
#include "library/write_text.h"
#include "platform/streams.h"
#include "platform/terminal.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace host {
namespace {

constexpr int kKeyWaitMs = 100;  // how soon a failed read or an interrupt is noticed

// The file the user names after Ctrl-T f, sent whole (and logged, with `sentLog`).
void SendFile(HANDLE handle, const InterruptHandler& interrupt, SessionLog* sentLog) {
    PrintErrorText("qev-uart: file to send: ");
    const std::optional<std::string> name = ReadTypedLine([&interrupt] { return interrupt.Interrupted(); }, PrintOut);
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
    if (sentLog != nullptr) sentLog->Write(source.text);
    PrintError("sent " + std::to_string(source.text.size()) + " bytes of '" + *name + "'");
}

// The line settings the user types after Ctrl-T s, taken over `settings`; none when none were
// given or they cannot be taken.
std::optional<LineSettings> AskForSettings(const LineSettings& settings, const InterruptHandler& interrupt) {
    PrintErrorText("qev-uart: line settings (as on the command line; Enter alone keeps them): ");
    const std::optional<std::string> line = ReadTypedLine([&interrupt] { return interrupt.Interrupted(); }, PrintOut);
    if (!line || line->find_first_not_of(' ') == std::string::npos) {
        PrintError("the settings stay as they are");
        return std::nullopt;
    }
    LineSettings next = settings;
    std::optional<std::string> problem = next.TakeLine(*line);
    if (!problem) problem = next.Conflict();
    if (problem) {
        PrintError(*problem + "; the settings stay as they are");
        return std::nullopt;
    }
    return next;
}

// The words for the settings the port is open with now, which the library's lines (left out
// with --quiet) show only in part.
std::string SettingsWords(const LineSettings& settings, bool keep) {
    std::string given;
    for (const auto& [option, value] : settings.Given()) given += (given.empty() ? "" : " ") + option + " " + value;
    const std::string base = keep ? "the port's own settings" : "115200 8N1 without flow control";
    if (given.empty()) return "the line settings are now " + base;
    return "the line settings are now " + given + ", over " + base;
}

// A change of settings that opens the port again: what to ask for, and what to say once the
// port has taken it.
struct Change {
    LineSettings settings;
    std::string done;  // empty: the settings' own words
};

// `settings` with `line` set to its other level; none when it cannot be set by hand, which
// is said.
std::optional<Change> LineFlipped(const LineSettings& settings, ModemLine line) {
    const std::string name(ModemLineName(line));
    std::optional<LineSettings> flipped = ModemLineFlipped(settings, line);
    if (!flipped) {
        PrintError(name + " is the RTS/CTS flow control's (--rtscts on) and cannot be set by hand; it stays as it is");
        return std::nullopt;
    }
    const bool high = ModemLineHigh(*flipped, line);
    return Change{*flipped, name + (high ? " is on (high)" : " is off (low)")};
}

constexpr auto kPulse = std::chrono::milliseconds(100);

}  // namespace

int RunTerm(const Command& command) {
    if (!IsTerminal(Stream::Input) || !IsTerminal(Stream::Output)) {
        PrintError(
            "term needs a terminal on standard input and standard output: run it in a terminal, with "
            "neither redirected (recv and send take files and pipes)");
        return 1;
    }
    SessionLog log(command.log);
    if (!log.Ready()) {
        PrintError(log.Problem());
        return 1;
    }
    LastingPort port(command, LinesTo::Output);
    // From the start, so that Ctrl-C gives up a wait for the port; later a signal from outside
    // closes the port, which ends the printer's waiting read, and the session finishes in order.
    const InterruptHandler interrupt([&port] { port.Close(); });
    const auto stop = [&interrupt] { return interrupt.Interrupted(); };
    if (!port.Open(stop)) return interrupt.Interrupted() ? interrupt.ExitStatus() : 1;
    // Before the keys are taken, whose mode on the same terminal keeps the display's.
    ShowLineFeedsAsTheyCome();
    if (!TakeKeysOneByOne()) {
        PrintError("term needs a terminal on standard input");
        return 1;
    }
    PrintError("connected to " + port.Port().Name() +
               "; Ctrl-] quits, Ctrl-T h shows the menu; received text comes in bursts, once a "
               "second, so a key's echo takes about a second");
    TermKeys keys(command.lineEnd);
    LineSettings settings;
    for (const auto& [option, value] : command.settings) settings.Take(option, value);
    bool echo = command.echo;
    bool hex = false;
    bool stamps = command.timestamps;
    for (;;) {
        std::optional<std::string> failure;
        std::optional<Change> asked;  // to open the port again with
        std::optional<Change> pulse;  // and then again with this, a moment later
        {
            // Gone before the port is opened again: its Stop() closes the port it was given.
            PortPrinter printer(port.Port(), &log, command.map, hex, stamps);
            std::string typed;
            bool quit = false;
            while (!quit && !asked && !printer.Finished() && !interrupt.Interrupted()) {
                typed.clear();
                if (WaitForKeys(typed, kKeyWaitMs) == KeyWait::Closed) break;
                try {
                    for (const KeyEvent& event : keys.Feed(typed)) {
                        // Keys that came in one read with Ctrl-T s, typed ahead of its
                        // question, are dropped rather than sent at the old settings.
                        if (asked) break;
                        switch (event.kind) {
                            case KeyEvent::Kind::Send: {
                                const std::string sent = MapSent(event.text, command.map);
                                WriteText(port.Port().Get(), sent);
                                if (command.logSent) log.Write(sent);
                                if (echo) PrintOut(event.echo);
                                break;
                            }
                            case KeyEvent::Kind::Quit: quit = true; break;
                            case KeyEvent::Kind::Literally: PrintError("the next key goes out as it is"); break;
                            case KeyEvent::Kind::SendFile:
                                SendFile(port.Port().Get(), interrupt, command.logSent ? &log : nullptr);
                                break;
                            case KeyEvent::Kind::ToggleHex:
                                hex = !hex;
                                printer.ShowHex(hex);
                                PrintError(hex ? "received bytes show as hexadecimal" : "received bytes show as text");
                                break;
                            case KeyEvent::Kind::ToggleEcho:
                                echo = !echo;
                                PrintError(echo ? "what is sent is shown" : "what is sent is no longer shown");
                                break;
                            case KeyEvent::Kind::ToggleTimestamps:
                                stamps = !stamps;
                                printer.ShowStamps(stamps);
                                PrintError(stamps ? "received lines start with the time"
                                                  : "received lines no longer start with the time");
                                break;
                            case KeyEvent::Kind::ToggleLine: asked = LineFlipped(settings, event.line); break;
                            case KeyEvent::Kind::PulseLine:
                                asked = LineFlipped(settings, event.line);
                                if (asked) pulse = LineFlipped(asked->settings, event.line);
                                if (pulse) pulse->done += " again, after " + std::to_string(kPulse.count()) + " ms";
                                break;
                            case KeyEvent::Kind::Settings:
                                if (std::optional<LineSettings> given = AskForSettings(settings, interrupt)) {
                                    asked = Change{*given, {}};
                                }
                                break;
                            case KeyEvent::Kind::Help: PrintErrorText(TermMenuText()); break;
                            case KeyEvent::Kind::UnknownMenuKey:
                                PrintError("Ctrl-T is not followed by that key; Ctrl-T h shows the menu");
                                break;
                        }
                    }
                } catch (const wexception& e) {
                    // The interrupt closed the port under this write.
                    if (interrupt.Interrupted()) break;
                    failure = Utf16ToUtf8(e.what());
                    break;
                }
            }
            printer.Stop();
            if (!failure) failure = printer.Error();
        }
        if (interrupt.Interrupted()) return interrupt.ExitStatus();
        if (asked && !failure) {
            for (const std::optional<Change>* step : {&asked, &pulse}) {
                if (!*step) continue;
                if (step == &pulse) std::this_thread::sleep_for(kPulse);
                const LastingPort::Reconfigured done = port.Reconfigure((*step)->settings);
                if (done == LastingPort::Reconfigured::Lost) return 1;
                if (done != LastingPort::Reconfigured::Taken) break;
                settings = (*step)->settings;
                PrintError((*step)->done.empty() ? SettingsWords(settings, command.keep) : (*step)->done);
            }
            continue;
        }
        if (!failure) {
            if (const std::optional<std::string> logFailure = log.Failure()) {
                PrintError(*logFailure);
                return 1;
            }
            return 0;
        }
        // No key goes anywhere while the port is waited for: Ctrl-C gives up the wait.
        GiveKeysBack();
        if (port.Reopen(*failure, stop) && TakeKeysOneByOne()) continue;
        if (interrupt.Interrupted()) return interrupt.ExitStatus();
        PrintError(LibraryErrorWords(*failure));
        if (command.verbose) PrintError("the library said: " + *failure);
        return 1;
    }
}

}  // namespace host
