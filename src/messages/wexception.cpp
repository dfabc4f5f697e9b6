#include "QEV_SDK_Uart.h"

#include "messages/format.h"

#include <algorithm>

namespace {
constexpr std::size_t kMessageLimit = 511;
}

// The published layout, 1064 bytes on the 64-bit target. MSVC's debug runtime gives every
// string one more pointer (40 bytes); its debug DLL serves only hosts built in debug, which
// see the same 1072.
static_assert(sizeof(void*) != 8 || sizeof(wexception) == (sizeof(WString) == 40 ? 1072 : 1064),
              "wexception has the published layout");

wexception::wexception(const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args) : buffer{}, message() {
    const int written = messages::FormatBounded(buffer, kMessageLimit, format, args);
    // A message is never cut: text that does not fit falls back to the bare format.
    const WCHAR* source = buffer;
    if (written < 0 || static_cast<std::size_t>(written) > kMessageLimit) source = format;
    buffer[kMessageLimit] = 0;
    message = source;
}

wexception::wexception(const wexception& other) : message(other.message) {
    std::copy(std::begin(other.buffer), std::end(other.buffer), std::begin(buffer));
}

wexception& wexception::operator=(const wexception& other) {
    std::copy(std::begin(other.buffer), std::end(other.buffer), std::begin(buffer));
    message = other.message;
    return *this;
}

wexception::~wexception() = default;

const WCHAR* wexception::what() const { return message.c_str(); }
