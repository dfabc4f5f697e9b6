// Console modes and keys over the Windows console API.
#include "platform/terminal.h"

#include "core/typed_line.h"
#include "core/unicode.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <windows.h>

namespace host {
namespace {

struct SavedMode {
    DWORD stream;
    DWORD mode;
    bool saved;
};

// Static, because the console event handler restores them too.
SavedMode g_saved[] = {{STD_INPUT_HANDLE, 0, false}, {STD_OUTPUT_HANDLE, 0, false}};

// The standard handle is looked up again: while the library's lines are read, the C runtime
// moves standard output, and the handle it had is then closed.
void RestoreModes() {
    for (const SavedMode& s : g_saved) {
        if (s.saved) SetConsoleMode(GetStdHandle(s.stream), s.mode);
    }
}

// The handler that takes the next console event, if any; the lock keeps it alive while the
// event is handed to it.
constexpr int kLineWaitMs = 100;  // how soon a stop ends the wait for a typed line

std::mutex g_activeLock;
InterruptHandler* g_active = nullptr;

// While term takes keys, Ctrl-C is the device's key. Every library write turns the console's
// processing of it on again, so one that comes as an event then is handed on as the key.
std::atomic<bool> g_keysTaken{false};
std::atomic<int> g_ctrlCKeys{0};

// Runs on a thread of its own. The first event goes to the active InterruptHandler; otherwise
// returning FALSE lets the default handler end the process.
BOOL WINAPI RestoreOnConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT && g_keysTaken) {
        ++g_ctrlCKeys;
        return TRUE;
    }
    {
        const std::lock_guard<std::mutex> hold(g_activeLock);
        if (g_active != nullptr) {
            InterruptHandler* const handler = g_active;
            g_active = nullptr;
            // As a shell would report SIGINT, SIGHUP and SIGTERM.
            const int status = event == CTRL_CLOSE_EVENT                                    ? 129
                               : event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT ? 143
                                                                                            : 130;
            handler->Fire(status);
            return TRUE;
        }
    }
    RestoreModes();
    return FALSE;
}

}  // namespace

TerminalModes::TerminalModes() {
    for (SavedMode& s : g_saved) s.saved = GetConsoleMode(GetStdHandle(s.stream), &s.mode) != 0;
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, TRUE);
}

TerminalModes::~TerminalModes() {
    std::fflush(stdout);
    RestoreModes();
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, FALSE);
}

InterruptHandler::InterruptHandler(std::function<void()> stop) : stop_(std::move(stop)) {
    const std::lock_guard<std::mutex> hold(g_activeLock);
    g_active = this;
}

InterruptHandler::~InterruptHandler() {
    const std::lock_guard<std::mutex> hold(g_activeLock);
    if (g_active == this) g_active = nullptr;
}

bool TakeKeysOneByOne() {
    g_keysTaken = true;
    return SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), 0) != 0;
}

void GiveKeysBack() {
    g_keysTaken = false;
    if (g_saved[0].saved) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_saved[0].mode);
}

// Every library read sets processed output again, under which a line feed returns the
// carriage too.
bool ShowLineFeedsAsTheyComeOnTerminal() { return false; }

std::optional<std::string> ReadTypedLine(const std::function<bool()>& stop,
                                         const std::function<void(std::string_view)>& show) {
    // Edited here rather than by the console's line input, so that Ctrl-C cancels the line
    // instead of ending the program.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleMode(input, 0);
    TypedLine line;
    while (!stop() && !line.Done()) {
        std::string keys;
        if (WaitForKeys(keys, kLineWaitMs) == KeyWait::Closed) break;
        for (const char key : keys) {
            const std::string shown = line.Take(key);
            if (!shown.empty()) show(shown);
        }
    }
    TakeKeysOneByOne();
    if (stop() || !line.Done() || line.Cancelled()) return std::nullopt;
    return line.Text();
}

KeyWait WaitForKeys(std::string& utf8, int timeoutMs) {
    if (const int ctrlC = g_ctrlCKeys.exchange(0); ctrlC > 0) {
        utf8.append(static_cast<std::size_t>(ctrlC), '\x03');
        return KeyWait::Keys;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD waited = WaitForSingleObject(input, static_cast<DWORD>(timeoutMs));
    if (waited == WAIT_TIMEOUT) return KeyWait::Quiet;
    if (waited != WAIT_OBJECT_0) return KeyWait::Closed;
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (ReadConsoleInputW(input, records, 64, &count) == 0) return KeyWait::Closed;
    WideString typed;
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const WCHAR key = record.Event.KeyEvent.uChar.UnicodeChar;
        if (key == 0) continue;
        typed.append(record.Event.KeyEvent.wRepeatCount, key);
    }
    if (typed.empty()) return KeyWait::Quiet;
    utf8 += Utf16ToUtf8(typed);
    return KeyWait::Keys;
}

}  // namespace host
