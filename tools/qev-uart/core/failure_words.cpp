/*
 * Turns failures of the library into one-line messages, by way of two fixed tables.
 * SystemCodeWords looks a code up in the first, and OpenFailureWords and LibraryErrorWords use it
 * for the reason at the end of a line. LibraryErrorWords picks the rest of its words from the
 * second table, by how the message starts, and gets the code from ErrorCodeIn. Nothing here keeps
 * state, and a code, step or message that is not known still gives a sentence.
 */
#include "core/failure_words.h"

#include <optional>

namespace host {
namespace {

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidParameter = 87;

struct CodeWords {
    std::uint32_t code;
    std::string_view words;
};

// The codes the library passes on (the Windows ones; on Linux its POSIX layer gives the code
// that Windows gives for the same condition), in words of no system.
constexpr CodeWords kCodeWords[] = {
    {1, "the device takes no serial requests"},
    {kFileNotFound, "the device is not there"},
    {kPathNotFound, "the device is not there"},
    {4, "too many files are open"},
    {kAccessDenied, "access was refused"},
    {6, "the port was not open"},
    {8, "memory ran out"},
    {31, "the device failed"},
    {50, "the device does not support that"},
    {kInvalidParameter, "the device does not take that"},
    {109, "the line was broken off"},
    {995, "the port was closed meanwhile"},
    {kDeviceNotConnected, "the device was disconnected"},
};

// ": what the code says", or nothing when the failure gives no code.
std::string Because(const OpenFailure& failure) {
    // Without a code there is no colon either, so the caller's sentence simply ends.
    if (!failure.code) return {};
    return ": " + SystemCodeWords(*failure.code);
}

struct MessageWords {
    std::string_view start;  // how the library's message starts
    std::string_view words;  // what it says
    bool why;  // its code tells why in words a user can act on
};

// Searched from the top and the first matching start wins, so a start that extends another has to
// stand before it. Where `why` is false, a code in the message is left out of the words.
constexpr MessageWords kMessageWords[] = {
    {"Failed to read from serial device.", "reading from the port failed", true},
    {"GetOverlappedResult() for ReadFile() failed.", "reading from the port failed", true},
    {"Write to serial device failed.", "writing to the port failed", true},
    {"GetOverlappedResult() for WriteFile() failed.", "writing to the port failed", true},
    {"Failed to set console mode for stdout.", "the library could not set up the terminal on standard output", false},
    {"Failed to set console mode for stdin.", "the library could not set up the terminal on standard input", false},
    {"Failed to convert string to unicode.", "the bytes received could not be turned into text", false},
    {"Failed to convert wide string to ANSI.", "the text could not be put into the system's code page", false},
    {"Text to send has an invalid length.", "the text to send has a length the library does not take", true},
    {"Failed to get size of device interface list.", "the system's list of serial ports could not be read", false},
    {"Failed to get device interface list.", "the system's list of serial ports could not be read", false},
    {"Failed to create event for EventHandle IO.", "the library could not make what it waits on", true},
};

// substr cuts the count to what is there, so a text shorter than `start` compares unequal instead
// of throwing.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

std::string OpenFailureWords(std::string_view port, const OpenFailure& failure, AccessRefusal refusal) {
    const std::string name(port);
    switch (failure.step) {
        case OpenStep::Open:
            // An empty optional equals no code, so a failure without one passes all three tests
            // and ends in the general words below.
            if (failure.code == kAccessDenied && refusal == AccessRefusal::InUse) {
                return name + " is in use by another program";
            }
            // InUse has returned above, so what is left of this code is a user without the right
            // to open the port.
            if (failure.code == kAccessDenied) {
                return "you may not open " + name +
                       ": add yourself to the group that owns the device node, usually dialout, and log in again";
            }
            if (TellsGone(failure)) {
                return name + " is gone: its device was unplugged or switched off";
            }
            return name + " could not be opened" + Because(failure);
        case OpenStep::Queues: return name + " refused its buffer sizes" + Because(failure);
        case OpenStep::ReadState: return "the settings of " + name + " could not be read" + Because(failure);
        case OpenStep::SetState:
            // The settings it does not take are named after these words.
            if (!failure.code || failure.code == kInvalidParameter) return name + " refused the settings asked for";
            // The code goes in parentheses, not after a colon, because what RefusedSettingsWords
            // adds behind this sentence starts with a colon itself.
            return name + " refused the settings asked for (" + SystemCodeWords(*failure.code) + ")";
        case OpenStep::Timeouts: return name + " refused its time-outs" + Because(failure);
        case OpenStep::ReadBack: return "the settings of " + name + " could not be read back" + Because(failure);
        // Leaves the switch for the general sentence below, where a value outside the enum would
        // end too.
        case OpenStep::Unknown: break;
    }
    return "opening " + name + " went wrong in a way qev-uart does not know (--verbose shows the library's lines)";
}

// A code that is not in the table keeps its number: 121 gives "the system gave error 121".
std::string SystemCodeWords(std::uint32_t code) {
    for (const CodeWords& known : kCodeWords) {
        if (known.code == code) return std::string(known.words);
    }
    return "the system gave error " + std::to_string(code);
}

// The step counts as well as the code: 1167 from the Open step gives true, the same code from
// SetState gives false.
bool TellsGone(const OpenFailure& failure) {
    return failure.step == OpenStep::Open &&
           (failure.code == kFileNotFound || failure.code == kPathNotFound || failure.code == kDeviceNotConnected);
}

bool TellsDisconnect(std::string_view message) { return ErrorCodeIn(message) == kDeviceNotConnected; }

std::string LibraryErrorWords(std::string_view message) {
    const std::optional<std::uint32_t> code = ErrorCodeIn(message);
    // Tested before the message's start, so a disconnect gets these words whichever call reported
    // it.
    if (code == kDeviceNotConnected) return "the device was disconnected";
    constexpr std::string_view kContainer = "Failed to get containerId.";
    if (StartsWith(message, kContainer)) {
        constexpr std::string_view kPort = "DeviceInterface = ";
        const std::size_t at = message.find(kPort);
        // Without the marker the sentence speaks of "a port"; with it, the path is everything
        // behind the marker.
        const std::string_view path =
            at == std::string_view::npos ? std::string_view("a port") : message.substr(at + kPort.size());
        // Cuts at the last ')', so "/dev/ttyS0)" gives /dev/ttyS0 and a ')' inside a path
        // survives. With none, rfind gives npos and substr keeps the whole text.
        return "the system could not tell whether " + std::string(path.substr(0, path.rfind(')'))) +
               " is built in or plugged in: is a device being plugged in or out?";
    }
    for (const MessageWords& known : kMessageWords) {
        if (!StartsWith(message, known.start)) continue;
        std::string words(known.words);
        if (code && known.why) words += ": " + SystemCodeWords(*code);
        return words;
    }
    // An unknown message is passed on whole, so its details are not lost.
    return "the library failed: " + std::string(message);
}

// Joins the refused settings into one phrase and notes on the way whether an --rts setting is
// among them, which decides on the closing hint.
std::string RefusedSettingsWords(const std::vector<std::string>& refused, bool rtsCtsLeft) {
    if (refused.empty()) return {};
    std::string words = ": it does not take ";
    bool rts = false;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // The last item gets " or ", those between get a comma: with three items, i = 1 adds ", "
        // and i = 2 adds " or ".
        if (i > 0) words += i + 1 == refused.size() ? " or " : ", ";
        words += refused[i];
        // rfind from position 0 tests the beginning only. The blank in "--rts " keeps "--rtscts
        // on" from matching, and handshake is left out because it agrees with RTS/CTS being on.
        rts = rts || (refused[i].rfind("--rts ", 0) == 0 && refused[i] != "--rts handshake");
    }
    if (rts && rtsCtsLeft) words += " (a port left with RTS/CTS on takes --rts only with --rtscts off)";
    return words;
}

}  // namespace host
