/*
 * Checks UTF-8 and UTF-16 conversion, validation and splitting against exact expected results. The
 * byte-string tables feed parameterized tests, one test per row, while the longer write texts are
 * built at run time and looped over in a single test. The same malformed bytes get a different
 * answer from each function: decoding puts U+FFFD in their place, validation gives their byte
 * offset, and the prefix check holds back only a sequence that later bytes could still complete.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host {
namespace {

// Units are appended unchecked, so lone surrogates and an embedded 0x00 can be built as easily as
// valid text.
WideString Units(std::initializer_list<std::uint16_t> units) {
    WideString text;
    for (const std::uint16_t u : units) text.push_back(static_cast<WCHAR>(u));
    return text;
}

// A view made from a plain literal ends at its first NUL, so a row with a NUL inside must give its
// length, as "a\0b" does with 3.
struct Conversion {
    std::string_view utf8;
    WideString utf16;
};

class Utf8Decoding : public testing::TestWithParam<Conversion> {};

TEST_P(Utf8Decoding, DecodesAndReplacesEachMalformedSequence) {
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200, give
// 0xDE00. After 0xED only 0x80 to 0x9F may follow, so ED A0 80 breaks at once and each of its
// three bytes becomes a replacement.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Decoding,
    testing::Values(Conversion{"", {}}, Conversion{"Az", Units({0x41, 0x7A})},
                    Conversion{std::string_view("a\0b", 3), Units({0x61, 0x00, 0x62})},
                    Conversion{"\xC3\xA9", Units({0xE9})}, Conversion{"\xE2\x82\xAC", Units({0x20AC})},
                    Conversion{"\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
                    Conversion{"\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})}, Conversion{"\xFF", Units({0xFFFD})},
                    // A cut-off sequence is one replacement, and what follows it is kept.
                    Conversion{"\xE2\x82"
                               "A",
                               Units({0xFFFD, 0x41})},
                    Conversion{"\xC3", Units({0xFFFD})}, Conversion{"\x80\x80", Units({0xFFFD, 0xFFFD})},
                    // Overlong forms, encoded surrogates and values past U+10FFFF are refused
                    // at their first byte that cannot belong.
                    Conversion{"\xC0\xAF", Units({0xFFFD, 0xFFFD})},
                    Conversion{"\xE0\x80\xAF", Units({0xFFFD, 0xFFFD, 0xFFFD})},
                    Conversion{"\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
                    Conversion{"\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})}));

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(Utf16ToUtf8(Units({0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00})), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A high surrogate not followed by a low one is replaced alone; the unit after it is still
    // encoded, not swallowed as its missing half.
    EXPECT_EQ(Utf16ToUtf8(Units({0xD83D, 0x41})),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(Utf16ToUtf8(Units({0xDE00})), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(Units({0x41, 0xD83D})), "A\xEF\xBF\xBD");
}

struct Prefix {
    std::string_view utf8;
    std::size_t complete;
};

class Utf8Prefix : public testing::TestWithParam<Prefix> {};

TEST_P(Utf8Prefix, HoldsBackOnlyACutOffCharacter) {
    EXPECT_EQ(CompleteUtf8Prefix(GetParam().utf8), GetParam().complete);
}

// In E2 41 C3 the 0x41 rules out any completion of E2, so both count as ready; the final C3 may
// still get its second byte, which leaves 2.
INSTANTIATE_TEST_SUITE_P(Keys, Utf8Prefix,
                         testing::Values(Prefix{"", 0}, Prefix{"abc", 3}, Prefix{"ab\xC3\xA9", 4}, Prefix{"a\xC3", 1},
                                         Prefix{"a\xE2\x82", 1}, Prefix{"\xF0\x9F\x98", 0},
                                         Prefix{"\xF0\x9F\x98\x80", 4},
                                         // Bytes that can never complete are passed on, to be replaced.
                                         Prefix{"a\xFF", 2},
                                         Prefix{"\xE2"
                                                "A",
                                                2},
                                         Prefix{"\xE2\x41\xC3", 2}, Prefix{"\xC0", 1}));

// A text and the units of each piece SplitForWrite cuts it into.
struct Split {
    const char* name;
    WideString text;
    // Sizes in UTF-16 units, not bytes; an empty list means no piece at all.
    std::vector<std::size_t> pieces;
};

// In the surrogate pair row, 1022 letters and the pair would make 1024 units, one over the limit,
// so the cut falls before the pair and leaves it with "b" as 3.
std::vector<Split> Splits() {
    std::string twoByte;  // 600 characters of two UTF-8 bytes each
    for (int i = 0; i < 600; ++i) twoByte += "\xC3\xA9";
    return {
        {"an empty text needs no write", WideString(), {}},
        {"ASCII that fits is one piece", WideString(1023, u'a'), {1023}},
        {"ASCII is cut into 1023-unit pieces", Utf8ToUtf16(std::string(2500, 'x')), {1023, 1023, 454}},
        // 1023 units would need 2046 bytes of the library's 1024-byte buffer.
        {"each piece fits the library's byte buffer", Utf8ToUtf16(twoByte), {512, 88}},
        {"a surrogate pair is never separated",
         Utf8ToUtf16(std::string(1022, 'a') + "\xF0\x9F\x98\x80" + "b"),
         {1022, 3}},
        // 341 lone surrogates take 1023 bytes as U+FFFD; the 342nd would pass 1024.
        {"a lone surrogate counts as the replacement it becomes",
         WideString(342, static_cast<WCHAR>(0xD800)),
         {341, 1}},
    };
}

TEST(SplitForWrite, CutsTheTextIntoPiecesTheLibraryTakesWhole) {
    for (const Split& c : Splits()) {
        SCOPED_TRACE(c.name);
        const std::vector<WideView> pieces = SplitForWrite(c.text);
        std::vector<std::size_t> sizes;
        WideString joined;
        for (const WideView piece : pieces) {
            sizes.push_back(piece.size());
            joined.append(piece);
        }
        EXPECT_EQ(sizes, c.pieces);
        // Sizes alone would also match pieces that repeat or reorder text, so the joined content
        // is compared too.
        EXPECT_TRUE(joined == c.text) << "the pieces are the whole text, in order";
    }
}

struct Validation {
    std::string_view utf8;
    std::optional<std::size_t> firstInvalid;
};

class Utf8Validation : public testing::TestWithParam<Validation> {};

TEST_P(Utf8Validation, NamesWhereTheFirstMalformedSequenceStarts) {
    EXPECT_EQ(FirstInvalidUtf8(GetParam().utf8), GetParam().firstInvalid);
}

// The offset is that of the sequence's first byte, not of the byte that breaks it: "ab\xC3(" gives
// 2, not 3. A sequence cut off by the end of the text counts as malformed here.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8Validation,
                         testing::Values(Validation{"", {}}, Validation{"plain", {}},
                                         Validation{std::string_view("a\0b", 3), {}},
                                         Validation{"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", {}},
                                         Validation{"\xFF\xFE", 0u}, Validation{"ab\xC3(", 2u},
                                         Validation{"ok\xE2\x82", 2u}, Validation{"\xC0\xAF", 0u},
                                         Validation{"x\xED\xA0\x80", 1u}, Validation{"\xF4\x90\x80\x80", 0u},
                                         Validation{"\xE2\x82\xAC\x80", 3u}));

}  // namespace
}  // namespace host
