// Text conversion: the ANSI code page here is UTF-8, so CP_ACP and CP_UTF8 convert alike.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/utf.h"

#include <limits>
#include <optional>
#include <string_view>

namespace platform {
namespace {

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// The whole input: a count of -1 means up to and with its zero unit.
template <class Unit>
std::basic_string_view<Unit> Input(const Unit* text, int count) {
    if (count >= 0) return {text, static_cast<std::size_t>(count)};
    return {text, std::char_traits<Unit>::length(text) + 1};
}

// The length of a conversion as Windows reports it: with no room given its size; output that
// does not fit is refused whole. Zero with the last-error value set when it fails.
int Fit(const std::optional<std::size_t>& length, int outCount) {
    if (!length) return posix::Fail(ERROR_NO_UNICODE_TRANSLATION, 0);
    if (*length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return posix::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    }
    const int size = static_cast<int>(*length);
    if (outCount != 0 && size > outCount) return posix::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    return size;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount, WCHAR* wide,
                        int wideCount) {
    if (!KnownCodePage(codePage)) return posix::Fail(ERROR_INVALID_PARAMETER, 0);
    // MB_PRECOMPOSED belongs to the ANSI code page; UTF-8 takes no flag but the strict one.
    const DWORD allowed = MB_ERR_INVALID_CHARS | (codePage == CP_ACP ? MB_PRECOMPOSED : 0);
    if ((flags & ~allowed) != 0) return posix::Fail(ERROR_INVALID_FLAGS, 0);
    if (multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 ||
        (wide == nullptr && wideCount > 0)) {
        return posix::Fail(ERROR_INVALID_PARAMETER, 0);
    }
    // Measured first, then written in place: nothing is allocated, and nothing kept between
    // calls (a thread_local with a destructor would keep the library from unloading).
    const std::string_view input = Input(multiByte, multiByteCount);
    const int size = Fit(posix::Utf8ToUtf16Length(input, (flags & MB_ERR_INVALID_CHARS) != 0), wideCount);
    if (size > 0 && wideCount > 0) posix::Utf8ToUtf16(input, wide);
    return size;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, char* multiByte,
                        int multiByteCount, const char* defaultChar, BOOL* usedDefaultChar) {
    if (!KnownCodePage(codePage)) return posix::Fail(ERROR_INVALID_PARAMETER, 0);
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return posix::Fail(ERROR_INVALID_FLAGS, 0);
    // UTF-8 has a sequence for every character: there is no default character to use.
    if (defaultChar != nullptr || usedDefaultChar != nullptr) return posix::Fail(ERROR_INVALID_PARAMETER, 0);
    if (wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
        (multiByte == nullptr && multiByteCount > 0)) {
        return posix::Fail(ERROR_INVALID_PARAMETER, 0);
    }
    const std::basic_string_view<WCHAR> input = Input(wide, wideCount);
    const int size = Fit(posix::Utf16ToUtf8Length(input, (flags & WC_ERR_INVALID_CHARS) != 0), multiByteCount);
    if (size > 0 && multiByteCount > 0) posix::Utf16ToUtf8(input, multiByte);
    return size;
}

}  // namespace platform
