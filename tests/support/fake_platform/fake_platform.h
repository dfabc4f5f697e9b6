// A scriptable, in-memory stand-in for the operating system, linked into the unit tests in
// place of a real backend. Tests describe the interfaces and their properties, inject results
// for any call by its occurrence number, and read back a journal of calls and the console.
#pragma once

#include "platform/types.h"
#include "wide_text.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Property {
    DEVPROPTYPE type;
    std::vector<BYTE> bytes;
};

Property StringProperty(const WString& text);  // with its zero unit
Property GuidProperty(const BYTE (&id)[16]);
Property BooleanProperty(BYTE value);

extern const BYTE kSystemContainer[16];
extern const BYTE kOtherContainer[16];

struct Interface {
    WString path;
    std::optional<Property> portName;
    std::optional<Property> containerId;
    std::optional<Property> restricted;
};

// What an injected call returns instead of its normal behaviour.
struct Injection {
    std::uint64_t result = 0;  // BOOL, CONFIGRET, int, or a HANDLE's value
    DWORD error = 0;  // last-error code set with it
    std::optional<ULONG> length;  // for the size query: the length it reports
};

// One console write, with the writer that made it.
struct ConsoleWrite {
    enum class Writer { Wide, WideChecked, Narrow, StreamLine } writer;
    std::string text;  // UTF-8; a stream line includes its newline
};

// What one read request delivers when it completes: at most the size it asked for.
struct IncomingRead {
    std::string bytes;
    std::optional<DWORD> reported;  // the count the completion reports, when not the delivered one
};

struct State {
    std::vector<Interface> interfaces;

    // Call name -> occurrence (1-based) -> injected result.
    std::map<std::string, std::map<int, Injection>> injections;
    std::map<std::string, int> calls;
    std::vector<std::string> journal;  // "Name(arg, ...)", console writes included
    std::vector<ConsoleWrite> console;

    DWORD lastError = 0;
    std::deque<IncomingRead> incoming;  // consumed by completing reads, in order
    std::vector<std::string> sent;  // bytes of every completed write
    std::map<DWORD, DWORD> consoleModes;  // std handle id -> mode last set
    std::vector<DWORD> sleeps;
    DCB deviceState{};  // what GetCommState reports and SetCommState replaces
    COMMTIMEOUTS timeouts{};

    // What an injected list query leaves in the buffer, cut to the buffer's length: a failed
    // query may leave anything, its terminating units included or not.
    std::optional<WString> listLeftovers;

    int bytesPerUnit = 1;  // 2 makes the ANSI code page double-byte for every unit

    std::vector<HANDLE> openEvents;
    std::vector<HANDLE> openPorts;

    // Called with every journal entry as it is made, before the call does anything: lets a
    // test look at its own state at that moment.
    std::function<void(const std::string& entry)> onCall;
};

// A fresh state for the next test; returns it for set-up.
State& Reset();
State& Current();

// Fails the test when `call` names no call that takes an injection (a misspelling, or a call
// such as Sleep whose result nothing reads).
void Inject(const std::string& call, int occurrence, Injection injection);

// Handles that name no open port: null, INVALID_HANDLE_VALUE, a port handle already closed,
// an open event and a value nothing handed out. Made without journal entries.
struct NamedHandle {
    std::string name;
    HANDLE handle;
};
std::vector<NamedHandle> HandlesOfNoPort();

// The names of the journal's calls, in order.
std::vector<std::string> CallNames();
// The console as one UTF-8 text, every writer together, in order.
std::string Stdout();

std::string Utf8(const WString& text);

}  // namespace testsupport
