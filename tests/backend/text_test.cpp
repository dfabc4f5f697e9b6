// MultiByteToWideChar and WideCharToMultiByte: UTF-8 as the ANSI code page, Windows' failures.
#include "platform/api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both helpers hand outCount on unchecked with a stack array of this size, so no case may ask for
// more than 16 units or bytes.
constexpr int kRoom = 16;

struct ToWide {
    int result;
    DWORD error;  // when the result is 0
    WString text;
};

// An outCount of 0 sends a null output pointer, which makes the call a size query. Anything larger
// sends the zeroed local buffer.
ToWide Mb(UINT cp, DWORD flags, const char* in, int inCount, int outCount) {
    WCHAR out[kRoom] = {};
    const int n = platform::MultiByteToWideChar(cp, flags, in, inCount, outCount > 0 ? out : nullptr, outCount);
    // A size query returns the units needed, not units written: "abcd" with outCount 0 gives 4
    // while out stays untouched. The text is therefore left empty unless there was a buffer and a
    // positive result.
    const int shown = outCount > 0 && n > 0 ? n : 0;
    // The last error means something only after a failure, so it is read only when n is 0. Braced
    // initialisers run left to right, so it is taken before the string is built.
    return {n, n == 0 ? platform::GetLastError() : ERROR_SUCCESS, WString(out, static_cast<std::size_t>(shown))};
}

struct ToNarrow {
    int result;
    DWORD error;
    std::string text;
};

// The last two arguments default to null because the UTF-8 conversions in the table must succeed
// without them.
ToNarrow Wc(UINT cp, DWORD flags, const WCHAR* in, int inCount, int outCount, const char* defaultChar = nullptr,
            BOOL* usedDefault = nullptr) {
    char out[kRoom] = {};
    const int n = platform::WideCharToMultiByte(cp, flags, in, inCount, outCount > 0 ? out : nullptr, outCount,
                                                defaultChar, usedDefault);
    const int shown = outCount > 0 && n > 0 ? n : 0;
    return {n, n == 0 ? platform::GetLastError() : ERROR_SUCCESS, std::string(out, static_cast<std::size_t>(shown))};
}

TEST(MultiByteToWideChar, ConvertsAndFailsAsWindowsDoes) {
    struct Case {
        const char* name;
        UINT cp;
        DWORD flags;
        const char* in;
        // inCount is in bytes, or -1 to run up to and including the terminator; outCount is in
        // UTF-16 units.
        int inCount, outCount;
        int result;
        // Compared only when result is 0; the 0 in the successful rows is a filler.
        DWORD error;
        // Rows with embedded zeros give an explicit length, since a plain literal would end at the
        // first zero.
        WString text;
    };
    // In the second row é takes two bytes and € three, so 5 bytes become 2 units. The cut-off E2
    // 82 yields one U+FFFD, not one for each byte, hence 2 with the "a". The literal after \xFF is
    // split because "\xFFb" would be read as a single hex escape.
    const Case cases[] = {
        {"the library's call", CP_ACP, MB_PRECOMPOSED, "abc", 3, kRoom, 3, 0, u"abc"},
        {"UTF-8 is the ANSI code page", CP_ACP, MB_PRECOMPOSED, "\xC3\xA9\xE2\x82\xAC", 5, kRoom, 2, 0, u"é€"},
        {"CP_UTF8 alike", CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, kRoom, 2, 0, u"\U0001F600"},
        {"-1 takes the zero byte too", CP_ACP, 0, "ab", -1, kRoom, 3, 0, WString(u"ab\0", 3)},
        {"zero bytes inside count", CP_ACP, 0, "a\0b", 3, kRoom, 3, 0, WString(u"a\0b", 3)},
        {"no room: the size", CP_ACP, 0, "abcd", 4, 0, 4, 0, u""},
        {"too little room", CP_ACP, 0, "abcd", 4, 3, 0, ERROR_INSUFFICIENT_BUFFER, u""},
        {"empty input", CP_ACP, MB_PRECOMPOSED, "abc", 0, kRoom, 0, ERROR_INVALID_PARAMETER, u""},
        {"a count below -1", CP_ACP, 0, "abc", -2, kRoom, 0, ERROR_INVALID_PARAMETER, u""},
        {"invalid bytes are replaced", CP_ACP, MB_PRECOMPOSED,
         "a\xFF"
         "b",
         3, kRoom, 3, 0, u"a\uFFFDb"},
        {"a cut-off sequence is replaced", CP_ACP, 0, "a\xE2\x82", 3, kRoom, 2, 0, u"a\uFFFD"},
        {"strict refuses them", CP_ACP, MB_ERR_INVALID_CHARS, "a\xFF", 2, kRoom, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
        {"MB_PRECOMPOSED is no UTF-8 flag", CP_UTF8, MB_PRECOMPOSED, "a", 1, kRoom, 0, ERROR_INVALID_FLAGS, u""},
        {"composite forms are not offered", CP_ACP, 0x2, "a", 1, kRoom, 0, ERROR_INVALID_FLAGS, u""},
        {"an unknown code page", 1252, 0, "a", 1, kRoom, 0, ERROR_INVALID_PARAMETER, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToWide r = Mb(c.cp, c.flags, c.in, c.inCount, c.outCount);
        EXPECT_EQ(r.result, c.result);
        if (c.result == 0) EXPECT_EQ(r.error, c.error);
        else EXPECT_EQ(r.text, c.text);
    }
}

TEST(MultiByteToWideChar, NullPointersAreRefused) {
    EXPECT_EQ(Mb(CP_ACP, 0, nullptr, 3, kRoom).error, ERROR_INVALID_PARAMETER);
    // Called directly because Mb cannot pair a null output with a non-zero size.
    EXPECT_EQ(platform::MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 5), 0);
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WideCharToMultiByte, ConvertsAndFailsAsWindowsDoes) {
    struct Case {
        const char* name;
        UINT cp;
        DWORD flags;
        WString in;
        // Here the units are reversed: inCount is in UTF-16 units and outCount in bytes, so é is 1
        // in and 2 out.
        int inCount, outCount;
        int result;
        DWORD error;
        std::string text;
    };
    // The lone D800 becomes the three bytes of U+FFFD, and the "x" brings that result to 4.
    const Case cases[] = {
        {"the library's call", CP_ACP, 0, u"hello", 5, kRoom, 5, 0, "hello"},
        {"UTF-8 out", CP_ACP, 0, u"é€", 2, kRoom, 5, 0, "\xC3\xA9\xE2\x82\xAC"},
        {"a surrogate pair", CP_UTF8, 0, u"\U0001F600", 2, kRoom, 4, 0, "\xF0\x9F\x98\x80"},
        {"zero units are sent as zero bytes", CP_ACP, 0, WString(u"a\0b", 3), 3, kRoom, 3, 0, std::string("a\0b", 3)},
        {"-1 takes the zero unit too", CP_ACP, 0, u"ab", -1, kRoom, 3, 0, std::string("ab\0", 3)},
        {"no room: the size", CP_ACP, 0, u"é", 1, 0, 2, 0, ""},
        {"too little room", CP_ACP, 0, u"é", 1, 1, 0, ERROR_INSUFFICIENT_BUFFER, ""},
        {"empty input", CP_ACP, 0, u"abc", 0, kRoom, 0, ERROR_INVALID_PARAMETER, ""},
        {"a lone surrogate is replaced", CP_ACP, 0, WString(1, u'\xD800') + u"x", 2, kRoom, 4, 0, "\xEF\xBF\xBDx"},
        {"strict refuses it", CP_ACP, WC_ERR_INVALID_CHARS, WString(1, u'\xDC00'), 1, kRoom, 0,
         ERROR_NO_UNICODE_TRANSLATION, ""},
        {"an unknown flag", CP_ACP, 0x200, u"a", 1, kRoom, 0, ERROR_INVALID_FLAGS, ""},
        {"an unknown code page", 437, 0, u"a", 1, kRoom, 0, ERROR_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c_str() supplies the terminating zero that the -1 row relies on.
        const ToNarrow r = Wc(c.cp, c.flags, c.in.c_str(), c.inCount, c.outCount);
        EXPECT_EQ(r.result, c.result);
        if (c.result == 0) EXPECT_EQ(r.error, c.error);
        else EXPECT_EQ(r.text, c.text);
    }
}

TEST(WideCharToMultiByte, UTF8HasNoDefaultCharacter) {
    BOOL used = FALSE;
    // The helper reports ERROR_SUCCESS for any non-zero result, so matching the error also proves
    // that the call failed. Each call sets just one of the two arguments, so each must be refused
    // on its own.
    EXPECT_EQ(Wc(CP_ACP, 0, u"a", 1, kRoom, "?").error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Wc(CP_UTF8, 0, u"a", 1, kRoom, nullptr, &used).error, ERROR_INVALID_PARAMETER);
}

TEST(WideCharToMultiByte, TheLibrarysLargestTextFitsItsBufferAndOneByteMoreDoesNot) {
    const WString ascii(1023, u'x');
    std::string out(1024, '\0');
    EXPECT_EQ(platform::WideCharToMultiByte(CP_ACP, 0, ascii.data(), 1023, out.data(), 1024, nullptr, nullptr), 1023);
    const WString wide = WString(1022, u'x') + u"é";  // 1024 bytes: fits exactly
    // A full buffer is a success: with an explicit input count no terminator is added, so no byte
    // is kept back for one.
    EXPECT_EQ(platform::WideCharToMultiByte(CP_ACP, 0, wide.data(), 1023, out.data(), 1024, nullptr, nullptr), 1024);
    // Still 1023 units, but 1021 + 2 + 3 bytes: the limit is on the bytes produced, not on the
    // units read.
    const WString wider = WString(1021, u'x') + u"é€";  // 1026 bytes
    EXPECT_EQ(platform::WideCharToMultiByte(CP_ACP, 0, wider.data(), 1023, out.data(), 1024, nullptr, nullptr), 0);
    EXPECT_EQ(platform::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
