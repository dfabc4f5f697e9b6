#include "core/failure_words.h"

namespace host {
namespace {

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;

std::string WithCode(std::string_view call, const OpenFailure& failure) {
    std::string text = " (" + std::string(call);
    if (failure.code) text += ", error " + std::to_string(*failure.code);
    return text + ")";
}

}  // namespace

std::string OpenFailureWords(std::string_view port, const OpenFailure& failure, AccessRefusal refusal) {
    const std::string name(port);
    switch (failure.step) {
        case OpenStep::Open:
            if (failure.code == kAccessDenied && refusal == AccessRefusal::InUse) {
                return name + " is in use by another program";
            }
            if (failure.code == kAccessDenied) {
                return "you may not open " + name +
                       ": add yourself to the group that owns the device node, usually dialout, and log in again";
            }
            if (TellsGone(failure)) {
                return name + " is gone: its device was unplugged or switched off";
            }
            return name + " could not be opened" + WithCode("CreateFileW", failure);
        case OpenStep::Queues: return name + " refused its buffer sizes" + WithCode("SetupComm", failure);
        case OpenStep::ReadState:
            return "the settings of " + name + " could not be read" + WithCode("GetCommState", failure);
        case OpenStep::SetState: return name + " refused the settings asked for" + WithCode("SetCommState", failure);
        case OpenStep::Timeouts: return name + " refused its time-outs" + WithCode("SetCommTimeouts", failure);
        case OpenStep::ReadBack:
            return "the settings of " + name + " could not be read back" + WithCode("GetCommState", failure);
        case OpenStep::Unknown: break;
    }
    return "opening " + name + " went wrong: the library said \"" + failure.line + "\"";
}

bool TellsGone(const OpenFailure& failure) {
    return failure.step == OpenStep::Open &&
           (failure.code == kFileNotFound || failure.code == kPathNotFound || failure.code == kDeviceNotConnected);
}

bool TellsDisconnect(std::string_view message) { return ErrorCodeIn(message) == kDeviceNotConnected; }

std::string LibraryErrorWords(std::string_view message) {
    if (ErrorCodeIn(message) == kDeviceNotConnected)
        return "the device was disconnected (" + std::string(message) + ")";
    return std::string(message);
}

std::string RefusedSettingsWords(const std::vector<std::string>& refused, bool rtsCtsLeft) {
    if (refused.empty()) return {};
    std::string words = ": it does not take ";
    bool rts = false;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        if (i > 0) words += i + 1 == refused.size() ? " or " : ", ";
        words += refused[i];
        rts = rts || (refused[i].rfind("--rts ", 0) == 0 && refused[i] != "--rts handshake");
    }
    if (rts && rtsCtsLeft) words += " (a port left with RTS/CTS on takes --rts only with --rtscts off)";
    return words;
}

}  // namespace host
