#include "io/print.h"

#include "core/display_lines.h"
#include "platform/streams.h"
#include "platform/terminal.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace host {
namespace {

// As the program started: later the library's pseudo-terminal may stand in for a redirected
// standard output, which then must get nothing but the received bytes.
const bool g_outputIsTerminal = IsTerminal(Stream::Output);
const bool g_errorsIsTerminal = IsTerminal(Stream::Errors);

std::mutex g_lock;  // one writer at a time, so that a break and its line stay together
LineStart g_line;
bool g_carriageReturns = false;  // the terminal no longer adds them

void Write(std::FILE* stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void WriteProgramText(std::FILE* stream, bool terminal, std::string_view text) {
    if (g_carriageReturns && terminal) {
        Write(stream, CarriageReturnsAdded(text));
    } else {
        Write(stream, text);
    }
}

void EndOpenLine() {
    if (!g_outputIsTerminal || g_line.AtStart()) return;
    WriteProgramText(stdout, true, "\n");
    g_line.Saw("\n");
}

}  // namespace

bool ShowLineFeedsAsTheyCome() {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_carriageReturns = g_outputIsTerminal && host::ShowLineFeedsAsTheyComeOnTerminal();
    return g_carriageReturns;
}

void PrintOut(std::string_view bytes) {
    const std::lock_guard<std::mutex> hold(g_lock);
    WriteProgramText(stdout, g_outputIsTerminal, bytes);
    g_line.Saw(bytes);
}

void ShowReceived(std::string_view bytes) {
    const std::lock_guard<std::mutex> hold(g_lock);
    Write(stdout, bytes);
    g_line.Saw(bytes);
}

void NoteShown(std::string_view bytes) {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_line.Saw(bytes);
}

void PrintError(std::string_view message) {
    const std::lock_guard<std::mutex> hold(g_lock);
    EndOpenLine();
    WriteProgramText(stderr, g_errorsIsTerminal, "qev-uart: " + std::string(message) + "\n");
}

void PrintErrorText(std::string_view text) {
    const std::lock_guard<std::mutex> hold(g_lock);
    EndOpenLine();
    WriteProgramText(stderr, g_errorsIsTerminal, text);
}

}  // namespace host
