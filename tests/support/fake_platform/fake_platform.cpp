/*
 * Stands in for the platform API in tests: it keeps ports, events, requests and console output in
 * memory, touches no device, and journals the calls made to it. A test resets the state, fills in
 * interfaces, incoming reads and injections, runs the code under test, then reads back the
 * journal, the sent data and the console text. The injectable calls pass through Enter, which
 * journals first and then looks for a scripted result; without one, the call acts on the shared
 * state. Reads and writes are only noted when started and take effect in GetOverlappedResult.
 */
#include "fake_platform/fake_platform.h"

#include "platform/api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

namespace testsupport {
namespace {

// One object serves the test side and the platform functions alike, with no lock around it. Its
// address does not change, so a reference from Reset or Current stays usable across later resets.
State state;

// The bases keep the kinds of handle in separate ranges, so Describe can tell from the value alone
// what a handle is, even after it has been closed.
constexpr std::uintptr_t kPortBase = 0x1000;
constexpr std::uintptr_t kEventBase = 0x2000;
constexpr std::uintptr_t kStdBase = 0x100;

// A started read or write that has not been completed. A read keeps the caller's buffer, which
// must stay alive until GetOverlappedResult fills it; a write has a null buffer and carries its
// own copy of the bytes in data.
struct PendingRequest {
    bool isRead;
    void* buffer;
    DWORD size;
    std::string data;  // for writes
};
// Keyed by the address of the caller's OVERLAPPED, so the same structure must be passed to start
// and to complete a request. Starting another request with it replaces the entry.
std::map<const OVERLAPPED*, PendingRequest> pending;

// Handle values count from 1 after every Reset and are never reused, so a test can name
// them and a closed handle never comes back as a new one.
std::uintptr_t portsMade = 0;
std::uintptr_t eventsMade = 0;

std::uintptr_t Value(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }
HANDLE MakeHandle(std::uintptr_t v) { return reinterpret_cast<HANDLE>(v); }

// Gives handles names that read well in the journal: 0x1001 becomes "port#1", 0x2003 "event#3" and
// 0x10b "std#11". The bases themselves are no handles, hence the strict comparisons; a value
// outside the ranges is printed in hex.
std::string Describe(HANDLE h) {
    const auto v = Value(h);
    if (h == nullptr) return "null";
    if (h == INVALID_HANDLE_VALUE) return "invalid";
    if (v > kEventBase && v < kEventBase + 0x1000) return "event#" + std::to_string(v - kEventBase);
    if (v > kPortBase && v < kPortBase + 0x1000) return "port#" + std::to_string(v - kPortBase);
    if (v > kStdBase && v < kStdBase + 0x100) return "std#" + std::to_string(v - kStdBase);
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// The remainder keeps values between 0x1001 and 0x1FFE, inside the range that Describe calls a
// port; numbering starts again at 1 after 4094 ports. The handle is not entered in openPorts: that
// is left to the caller, and HandlesOfNoPort relies on it.
HANDLE NewPort() { return MakeHandle(kPortBase + (portsMade++ % 0xFFE) + 1); }
HANDLE NewEvent() { return MakeHandle(kEventBase + (eventsMade++ % 0xFFE) + 1); }

// The hook runs after the entry is in the journal and before the call does its work, so a test can
// change the state in the middle of a sequence, for example remove an interface between two
// queries.
void Record(const std::string& entry) {
    state.journal.push_back(entry);
    if (state.onCall) state.onCall(entry);
}

std::string Hex(std::uint64_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// The calls whose result an injection replaces: an injection for any other name would
// silently script nothing, so Inject refuses it.
const std::set<std::string> kInjectable{"CM_Get_Device_Interface_ListW",
                                        "CM_Get_Device_Interface_List_SizeW",
                                        "CM_Get_Device_Interface_PropertyW",
                                        "CloseHandle",
                                        "CreateEventW",
                                        "CreateFileW",
                                        "GetCommState",
                                        "GetOverlappedResult",
                                        "MultiByteToWideChar",
                                        "ReadFile",
                                        "SetCommState",
                                        "SetCommTimeouts",
                                        "SetConsoleMode",
                                        "SetupComm",
                                        "WideCharToMultiByte",
                                        "WriteFile"};

// Journals the call and returns its injection, if the test scripted one for this occurrence.
const Injection* Enter(const std::string& name, const std::string& args) {
    // Keeps the list and the functions below in step: a function that calls Enter without being
    // listed fails the test at its first use, though the call itself still goes on.
    if (kInjectable.count(name) == 0) ADD_FAILURE() << "fake: " << name << " takes injections but is not listed";
    Record(name + "(" + args + ")");
    // Occurrences count from 1 for each name, and calls without an injection count too. The
    // increment comes after Record, so a hook can still inject a result for the very call it is
    // told about.
    const int occurrence = ++state.calls[name];
    const auto byName = state.injections.find(name);
    if (byName == state.injections.end()) return nullptr;
    const auto it = byName->second.find(occurrence);
    if (it == byName->second.end()) return nullptr;
    // Set even when the scripted result means success, so an injection always decides what
    // GetLastError returns next.
    state.lastError = it->second.error;
    return &it->second;
}

bool IsOpen(const std::vector<HANDLE>& handles, HANDLE h) {
    return std::find(handles.begin(), handles.end(), h) != handles.end();
}

// Sets the last error and returns FALSE, which also serves as the 0 that the text conversions
// return on failure. Successful calls leave the last error as it was, so an older value stays
// visible.
BOOL Fail(DWORD error) {
    state.lastError = error;
    return FALSE;
}

// Compares the whole path exactly, case included. The pointer leads into state.interfaces and must
// not be kept across a change to that list.
const Interface* FindInterface(const WCHAR* path) {
    for (const Interface& i : state.interfaces) {
        if (path != nullptr && i.path == path) return &i;
    }
    return nullptr;
}

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) {
    return std::memcmp(&a.fmtid, &b.fmtid, sizeof(GUID)) == 0 && a.pid == b.pid;
}

// Length in WCHAR units, not bytes, of the list as it is laid out: each path with its terminator,
// and one more zero at the end. Paths of 4 and 5 units give 1 + 5 + 6 = 12; no interfaces give 1.
ULONG ListLength() {
    ULONG length = 1;
    for (const Interface& i : state.interfaces) length += static_cast<ULONG>(i.path.size() + 1);
    return length;
}

}  // namespace

const BYTE kSystemContainer[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const BYTE kOtherContainer[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                  0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

// The stored bytes include the terminating zero, as a string property's size does: "COM3" takes 5
// units, so 10 bytes.
Property StringProperty(const WString& text) {
    Property p{DEVPROP_TYPE_STRING, {}};
    const auto* raw = reinterpret_cast<const BYTE*>(text.c_str());
    p.bytes.assign(raw, raw + (text.size() + 1) * sizeof(WCHAR));
    return p;
}

// Taking the array by reference lets only arrays of exactly 16 bytes compile.
Property GuidProperty(const BYTE (&id)[16]) { return Property{DEVPROP_TYPE_GUID, std::vector<BYTE>(id, id + 16)}; }

// The byte is stored as given, so a test can also supply values other than the usual true and
// false.
Property BooleanProperty(BYTE value) { return Property{DEVPROP_TYPE_BOOLEAN, {value}}; }

// Call it before each test, since the state is static and would carry over. The pending requests
// and the handle counters live outside State and have to be cleared separately; otherwise a new
// OVERLAPPED at an old address could find a stale request.
State& Reset() {
    state = State{};
    state.deviceState.DCBlength = sizeof(DCB);
    state.deviceState.BaudRate = 9600;
    state.deviceState.fBinary = 1;
    state.deviceState.ByteSize = 8;
    state.deviceState.XonChar = 0x11;
    state.deviceState.XoffChar = 0x13;
    pending.clear();
    portsMade = 0;
    eventsMade = 0;
    return state;
}

State& Current() { return state; }

// The occurrence counts from 1, so 2 means the second call of that name since Reset. A second
// injection for the same call and occurrence replaces the first.
void Inject(const std::string& call, int occurrence, Injection injection) {
    if (kInjectable.count(call) == 0) {
        ADD_FAILURE() << "fake: no call named " << call << " takes an injection";
        return;
    }
    state.injections[call][occurrence] = injection;
}

std::vector<NamedHandle> HandlesOfNoPort() {
    // Made but never listed as open, so it behaves like a port already closed. It uses up a
    // number: after a fresh Reset this is port#1, and the next port opened is port#2.
    const HANDLE closedPort = NewPort();
    const HANDLE event = NewEvent();
    // The event really is open, so a port function that refuses it does so because of its kind and
    // not because it was closed.
    state.openEvents.push_back(event);
    return {{"null", nullptr},
            {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
            {"closed port", closedPort},
            {"event", event},
            {"made-up value", MakeHandle(0x7fff1234)}};
}

// Cuts each journal entry at its first parenthesis, so tests can compare the order of calls
// without their arguments.
std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const std::string& entry : state.journal) names.push_back(entry.substr(0, entry.find('(')));
    return names;
}

std::string Stdout() {
    std::string all;
    for (const ConsoleWrite& w : state.console) all += w.text;
    return all;
}

// Encodes unit by unit: 0x41 stays one byte, 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
std::string Utf8(const WString& text) {
    std::string out;
    for (WCHAR c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace testsupport

namespace platform {

using testsupport::state;

HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* sa,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    const auto* inj =
        testsupport::Enter("CreateFileW", testsupport::Utf8(fileName) + ", " + testsupport::Hex(desiredAccess) + ", " +
                                              std::to_string(shareMode) + ", " + (sa ? "sa" : "null") + ", " +
                                              std::to_string(disposition) + ", " + testsupport::Hex(flags) + ", " +
                                              testsupport::Describe(templateFile));
    // An injected handle is not added to openPorts, so unless it equals a port already open, later
    // calls on it fail with ERROR_INVALID_HANDLE.
    if (inj != nullptr) return testsupport::MakeHandle(static_cast<std::uintptr_t>(inj->result));
    // Looks at the interfaces as they are now, so one removed after the listing gives
    // ERROR_FILE_NOT_FOUND here. Sharing is not modelled: opening one path twice gives two
    // handles.
    if (testsupport::FindInterface(fileName) == nullptr) {
        state.lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = testsupport::NewPort();
    state.openPorts.push_back(h);
    return h;
}

BOOL CloseHandle(HANDLE object) {
    const auto* inj = testsupport::Enter("CloseHandle", testsupport::Describe(object));
    // An injected result leaves the lists alone: the handle stays open for the fake even when the
    // result is TRUE.
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    // A handle leaves its list on the first close, so closing it again fails with
    // ERROR_INVALID_HANDLE. Requests still pending on a port are not dropped.
    for (auto* list : {&state.openPorts, &state.openEvents}) {
        const auto it = std::find(list->begin(), list->end(), object);
        if (it != list->end()) {
            list->erase(it);
            return TRUE;
        }
    }
    return testsupport::Fail(ERROR_INVALID_HANDLE);
}

// Journals itself, so tests can check when the code asks for the error. The functions here use
// state.lastError directly and so add no such entries.
DWORD GetLastError() {
    testsupport::Record("GetLastError()");
    return state.lastError;
}

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
    const auto* inj = testsupport::Enter(
        "SetupComm", testsupport::Describe(port) + ", " + std::to_string(inQueue) + ", " + std::to_string(outQueue));
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    return testsupport::IsOpen(state.openPorts, port) ? TRUE : testsupport::Fail(ERROR_INVALID_HANDLE);
}

BOOL GetCommState(HANDLE port, DCB* dcb) {
    const auto* inj = testsupport::Enter("GetCommState", testsupport::Describe(port));
    // Returns without filling the caller's DCB, also when the injected result is TRUE.
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    if (!testsupport::IsOpen(state.openPorts, port)) return testsupport::Fail(ERROR_INVALID_HANDLE);
    *dcb = state.deviceState;
    return TRUE;
}

BOOL SetCommState(HANDLE port, DCB* dcb) {
    const auto* inj = testsupport::Enter("SetCommState", testsupport::Describe(port));
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    if (!testsupport::IsOpen(state.openPorts, port)) return testsupport::Fail(ERROR_INVALID_HANDLE);
    // All ports share this one device state, and closing a port does not restore it: the next
    // GetCommState on any open port returns what was set here, until Reset.
    state.deviceState = *dcb;
    return TRUE;
}

// The five values go into the journal in the order of the structure, before the handle is checked,
// so the pointer must be valid even for a bad port.
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* t) {
    const auto* inj = testsupport::Enter(
        "SetCommTimeouts",
        testsupport::Describe(port) + ", " + std::to_string(t->ReadIntervalTimeout) + ", " +
            std::to_string(t->ReadTotalTimeoutMultiplier) + ", " + std::to_string(t->ReadTotalTimeoutConstant) + ", " +
            std::to_string(t->WriteTotalTimeoutMultiplier) + ", " + std::to_string(t->WriteTotalTimeoutConstant));
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    if (!testsupport::IsOpen(state.openPorts, port)) return testsupport::Fail(ERROR_INVALID_HANDLE);
    state.timeouts = *t;
    return TRUE;
}

// Events have no signalled state here; the reset mode and the initial state appear only in the
// journal.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name) {
    const auto* inj = testsupport::Enter(
        "CreateEventW", std::string(attributes ? "sa" : "null") + ", " + std::to_string(manualReset) + ", " +
                            std::to_string(initialState) + ", " + (name ? testsupport::Utf8(name) : "null"));
    if (inj != nullptr) return testsupport::MakeHandle(static_cast<std::uintptr_t>(inj->result));
    HANDLE h = testsupport::NewEvent();
    state.openEvents.push_back(h);
    return h;
}

BOOL ReadFile(HANDLE port, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    const auto* inj =
        testsupport::Enter("ReadFile", testsupport::Describe(port) + ", " + std::to_string(toRead) + ", " +
                                           testsupport::Describe(overlapped ? overlapped->hEvent : nullptr));
    // Noted before the injection and the handle check, so even a start that reports failure leaves
    // a request that GetOverlappedResult can complete.
    testsupport::pending[overlapped] = testsupport::PendingRequest{true, buffer, toRead, {}};
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    if (!testsupport::IsOpen(state.openPorts, port)) return testsupport::Fail(ERROR_INVALID_HANDLE);
    (void)read;
    // A read never finishes at once: without an injection the caller gets FALSE with
    // ERROR_IO_PENDING and has to go on to GetOverlappedResult. The count behind the read pointer
    // is not written.
    return testsupport::Fail(ERROR_IO_PENDING);
}

BOOL WriteFile(HANDLE port, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped) {
    const auto* bytes = static_cast<const char*>(buffer);
    const auto* inj =
        testsupport::Enter("WriteFile", testsupport::Describe(port) + ", " + std::to_string(toWrite) + ", " +
                                            testsupport::Describe(overlapped ? overlapped->hEvent : nullptr));
    // The bytes are copied now, so later changes to the caller's buffer do not show. They reach
    // state.sent only when the request completes without an injection.
    testsupport::pending[overlapped] =
        testsupport::PendingRequest{false, nullptr, toWrite, std::string(bytes, toWrite)};
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    if (!testsupport::IsOpen(state.openPorts, port)) return testsupport::Fail(ERROR_INVALID_HANDLE);
    (void)written;
    return testsupport::Fail(ERROR_IO_PENDING);
}

BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    const auto* inj =
        testsupport::Enter("GetOverlappedResult", testsupport::Describe(port) + ", " + std::to_string(wait));
    const auto it = testsupport::pending.find(overlapped);
    // Checked before the injected result is used: without a started request the call fails with
    // ERROR_INVALID_PARAMETER, whatever was scripted.
    if (it == testsupport::pending.end()) return testsupport::Fail(ERROR_INVALID_PARAMETER);
    const testsupport::PendingRequest request = it->second;
    // Each request completes once, even if the result is an injected failure; asking again for the
    // same OVERLAPPED fails. The copy above keeps the request's data usable after the erase.
    testsupport::pending.erase(it);
    if (inj != nullptr) {
        // The count changes only if the injection carries a length. No scripted read is used up,
        // the read buffer is not filled, and nothing is added to state.sent.
        if (inj->length) *transferred = *inj->length;
        return static_cast<BOOL>(inj->result);
    }
    if (!testsupport::IsOpen(state.openPorts, port)) return testsupport::Fail(ERROR_INVALID_HANDLE);
    if (request.isRead) {
        testsupport::IncomingRead read;
        // With no scripted read left, the call does not wait, whatever the wait argument says: it
        // succeeds with a default IncomingRead.
        if (!state.incoming.empty()) {
            read = state.incoming.front();
            state.incoming.pop_front();
        }
        // One scripted entry serves one read, and what does not fit is dropped: of 10 bytes, a
        // request for 4 gets the first 4 and the other 6 are gone. A reported value lets a test
        // claim a count other than the one copied.
        const std::size_t n = std::min<std::size_t>(read.bytes.size(), request.size);
        std::memcpy(request.buffer, read.bytes.data(), n);
        *transferred = read.reported.value_or(static_cast<DWORD>(n));
    } else {
        state.sent.push_back(request.data);
        *transferred = request.size;
    }
    return TRUE;
}

// Returns at once and only notes the time asked for, so code that pauses runs at full speed under
// test.
void Sleep(DWORD milliseconds) {
    testsupport::Record("Sleep(" + std::to_string(milliseconds) + ")");
    state.sleeps.push_back(milliseconds);
}

HANDLE GetStdHandle(DWORD which) {
    testsupport::Record("GetStdHandle(" + std::to_string(static_cast<std::int32_t>(which)) + ")");
    // The standard handle ids are small negative numbers held in a DWORD, and negating them gives
    // a small offset: standard output, -11, becomes 0x100 + 11 = 0x10b.
    return testsupport::MakeHandle(testsupport::kStdBase + (0u - which));
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
    const auto* inj =
        testsupport::Enter("SetConsoleMode", testsupport::Describe(console) + ", " + std::to_string(mode));
    if (inj != nullptr) return static_cast<BOOL>(inj->result);
    const auto v = testsupport::Value(console);
    if (v <= testsupport::kStdBase || v >= testsupport::kStdBase + 0x100)
        return testsupport::Fail(ERROR_INVALID_HANDLE);
    // Undoes the step in GetStdHandle, so modes are keyed by the id the caller asked for: 0x10b
    // gives 11, and negated again the DWORD form of -11.
    state.consoleModes[0u - static_cast<DWORD>(v - testsupport::kStdBase)] = mode;
    return TRUE;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int count, WCHAR* wide, int wideCount) {
    const auto* inj =
        testsupport::Enter("MultiByteToWideChar", std::to_string(codePage) + ", " + std::to_string(flags) + ", " +
                                                      std::to_string(count) + ", " + std::to_string(wideCount));
    if (inj != nullptr) return static_cast<int>(inj->result);
    if (count == 0) return testsupport::Fail(ERROR_INVALID_PARAMETER);
    // There is no query for the needed size: a wideCount of 0 with text to convert fails like any
    // buffer that is too small.
    if (count > wideCount) return testsupport::Fail(ERROR_INSUFFICIENT_BUFFER);
    // Each byte becomes one unit whatever the code page. The cast to unsigned keeps 0xE9 at
    // 0x00E9, where a signed char would be extended to 0xFFE9.
    for (int i = 0; i < count; ++i) wide[i] = static_cast<unsigned char>(multiByte[i]);
    return count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int count, char* multiByte, int byteCount,
                        const char* defaultChar, BOOL* usedDefaultChar) {
    const auto* inj = testsupport::Enter(
        "WideCharToMultiByte", std::to_string(codePage) + ", " + std::to_string(flags) + ", " + std::to_string(count) +
                                   ", " + std::to_string(byteCount) + ", " + (defaultChar ? "char" : "null") + ", " +
                                   (usedDefaultChar ? "flag" : "null"));
    if (inj != nullptr) return static_cast<int>(inj->result);
    if (count == 0) return testsupport::Fail(ERROR_INVALID_PARAMETER);
    // bytesPerUnit lets a test make text grow in conversion: 3 units at 2 bytes each need 6 bytes,
    // and a buffer of 5 fails with nothing written.
    const int needed = count * state.bytesPerUnit;
    if (needed > byteCount) return testsupport::Fail(ERROR_INSUFFICIENT_BUFFER);
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < state.bytesPerUnit; ++b) {
            // The unit's byte is repeated to fill its share, so "AB" at 2 bytes per unit gives
            // "AABB". Units from 0x100 up become question marks; the default character and its
            // flag are not used.
            multiByte[i * state.bytesPerUnit + b] = static_cast<char>(wide[i] < 0x100 ? wide[i] : '?');
        }
    }
    return needed;
}

CONFIGRET CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags) {
    const auto* inj = testsupport::Enter(
        "CM_Get_Device_Interface_List_SizeW",
        std::string(std::memcmp(interfaceClass, &GUID_DEVINTERFACE_COMPORT, sizeof(GUID)) == 0 ? "comport" : "other") +
            ", " + (deviceId ? "id" : "null") + ", " + std::to_string(flags));
    if (inj != nullptr) {
        // Without a length in the injection, the caller's variable keeps the value it had before
        // the call.
        if (inj->length) *length = *inj->length;
        return static_cast<CONFIGRET>(inj->result);
    }
    *length = testsupport::ListLength();
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length,
                                        ULONG flags) {
    const auto* inj = testsupport::Enter(
        "CM_Get_Device_Interface_ListW",
        std::string(std::memcmp(interfaceClass, &GUID_DEVINTERFACE_COMPORT, sizeof(GUID)) == 0 ? "comport" : "other") +
            ", " + (deviceId ? "id" : "null") + ", " + (buffer ? "buffer" : "null") + ", " + std::to_string(length) +
            ", " + std::to_string(flags));
    if (inj != nullptr) {
        // Scripts what a failing call leaves in the buffer, cut to the buffer's length. It applies
        // only together with an injection.
        if (state.listLeftovers && buffer != nullptr) {
            std::copy_n(state.listLeftovers->begin(), std::min<std::size_t>(state.listLeftovers->size(), length),
                        buffer);
        }
        return static_cast<CONFIGRET>(inj->result);
    }
    if (buffer == nullptr) return CR_INVALID_POINTER;
    // The length is worked out afresh, so an interface added after the size query makes the
    // caller's buffer too small, just as when a device is plugged in between the two calls.
    if (testsupport::ListLength() > length) return CR_BUFFER_SMALL;
    // Writes each path with its terminator and then one closing zero, exactly ListLength units; an
    // empty list is that single zero.
    WCHAR* at = buffer;
    for (const testsupport::Interface& i : state.interfaces) {
        at = std::copy(i.path.begin(), i.path.end(), at);
        *at++ = 0;
    }
    *at = 0;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            BYTE* buffer, ULONG* size, ULONG flags) {
    const char* keyName = testsupport::SameKey(*key, DEVPKEY_DeviceInterface_Serial_PortName) ? "PortName"
                          : testsupport::SameKey(*key, DEVPKEY_Device_ContainerId)            ? "ContainerId"
                          : testsupport::SameKey(*key, DEVPKEY_DeviceInterface_Restricted)    ? "Restricted"
                                                                                              : "other";
    const auto* inj = testsupport::Enter("CM_Get_Device_Interface_PropertyW",
                                         testsupport::Utf8(deviceInterface) + ", " + keyName + ", " +
                                             std::to_string(*size) + ", " + std::to_string(flags));
    // The type, the size and the buffer all stay as the caller had them.
    if (inj != nullptr) return static_cast<CONFIGRET>(inj->result);
    const testsupport::Interface* found = testsupport::FindInterface(deviceInterface);
    if (found == nullptr) return CR_NO_SUCH_DEVICE_INTERFACE;
    const std::optional<testsupport::Property>* property = nullptr;
    if (std::string(keyName) == "PortName") property = &found->portName;
    if (std::string(keyName) == "ContainerId") property = &found->containerId;
    if (std::string(keyName) == "Restricted") property = &found->restricted;
    // A key the fake does not know and a property the test left unset give the same answer.
    if (property == nullptr || !property->has_value()) return CR_NO_SUCH_VALUE;
    const testsupport::Property& p = **property;
    *type = p.type;
    const ULONG needed = static_cast<ULONG>(p.bytes.size());
    // Supports the usual two calls: with a size of 0 the caller gets CR_BUFFER_SMALL, the type and
    // the needed size, 10 bytes for "COM3", and then calls again with a buffer that large. The
    // buffer is not touched on the first call and may be null.
    if (needed > *size) {
        *size = needed;
        return CR_BUFFER_SMALL;
    }
    std::copy(p.bytes.begin(), p.bytes.end(), buffer);
    *size = needed;
    return CR_SUCCESS;
}

// The journal gets only the call, to show its place among the others; the text goes to
// state.console with the writer that was used, so tests can check both what was printed and by
// which route.
void ConsoleWriteWide(std::basic_string_view<WCHAR> text) {
    testsupport::Record("ConsoleWriteWide()");
    state.console.push_back({testsupport::ConsoleWrite::Writer::Wide, testsupport::Utf8(WString(text))});
}

void ConsoleWriteWideChecked(std::basic_string_view<WCHAR> text) {
    testsupport::Record("ConsoleWriteWideChecked()");
    state.console.push_back({testsupport::ConsoleWrite::Writer::WideChecked, testsupport::Utf8(WString(text))});
}

void ConsoleWriteNarrow(std::string_view text) {
    testsupport::Record("ConsoleWriteNarrow()");
    state.console.push_back({testsupport::ConsoleWrite::Writer::Narrow, std::string(text)});
}

void ConsoleWriteStreamLine(std::basic_string_view<WCHAR> text) {
    testsupport::Record("ConsoleWriteStreamLine()");
    // The line end is added here because this writer takes a line without one; the other three
    // store just the text they are given.
    state.console.push_back({testsupport::ConsoleWrite::Writer::StreamLine, testsupport::Utf8(WString(text)) + "\n"});
}

}  // namespace platform
