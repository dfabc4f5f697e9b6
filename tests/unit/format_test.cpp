#include "messages/format.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using messages::FormatArg;
using messages::FormatText;

struct FormatCase {
    const char16_t* format;
    std::vector<FormatArg> args;
    bool ok;
    const char16_t* text;
};

TEST(FormatText, ConversionsTheLibraryUses) {
    const FormatCase cases[] = {
        {u"", {}, true, u""},
        {u"plain", {}, true, u"plain"},
        {u"0x%x", {std::uint32_t{0x1A}}, true, u"0x1a"},
        {u"0x%x", {std::uint32_t{5}}, true, u"0x5"},
        {u"0x%x", {std::uint32_t{0}}, true, u"0x0"},
        {u"0x%x", {std::uint32_t{0xFFFFFFFF}}, true, u"0xffffffff"},
        {u"%lu", {std::uint32_t{4294967295u}}, true, u"4294967295"},
        {u"%lu", {std::uint32_t{0}}, true, u"0"},
        {u"%d", {std::int32_t{-1}}, true, u"-1"},
        {u"%d", {std::int32_t{INT_MIN}}, true, u"-2147483648"},
        {u"%d", {std::uint32_t{0x80000000u}}, true, u"-2147483648"},
        {u"%d", {std::int32_t{115200}}, true, u"115200"},
        {u"[%s]", {u"COM3"}, true, u"[COM3]"},
        {u"[%s]", {static_cast<const char16_t*>(nullptr)}, true, u"[(null)]"},
        {u"100%%", {}, true, u"100%"},
        {u"%s=%lu/0x%x", {u"a", std::uint32_t{26}, std::uint32_t{26}}, true, u"a=26/0x1a"},
        {u"%x", {}, false, u""},                         // missing argument
        {u"%x", {u"text"}, false, u""},                  // wrong kind
        {u"%s", {std::uint32_t{1}}, false, u""},         // wrong kind
        {u"%n", {std::uint32_t{1}}, false, u""},         // not a conversion of ours
        {u"%ls", {u"x"}, false, u""},
        {u"tail %", {}, false, u""},
    };
    for (const FormatCase& c : cases) {
        std::u16string out;
        const bool ok = FormatText(c.format, c.args.data(), c.args.size(), out);
        SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)));
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.text);
        }
    }
}

TEST(FormatText, NarrowFormatsTakeNumbersButNoWideStrings) {
    std::string out;
    EXPECT_TRUE(FormatText("ParamMask.BaudSet %d :: Dcb.BaudRate : %d\n", {std::uint32_t{1}, std::uint32_t{9600}}, out));
    EXPECT_EQ(out, "ParamMask.BaudSet 1 :: Dcb.BaudRate : 9600\n");
    EXPECT_FALSE(FormatText("%s", {u"wide"}, out));
}

TEST(FormatBounded, ReportsLengthOnlyWhenTheTextFits) {
    char16_t buffer[8] = {};
    EXPECT_EQ(messages::FormatBounded(buffer, 5, u"%lu", {std::uint32_t{12345}}), 5);
    EXPECT_EQ(std::u16string(buffer, 5), u"12345");

    char16_t small[8] = {};
    EXPECT_EQ(messages::FormatBounded(small, 5, u"%lu", {std::uint32_t{123456}}), -1);
    EXPECT_EQ(small[5], 0) << "nothing is written past the bound";

    char16_t bad[8] = {};
    EXPECT_EQ(messages::FormatBounded(bad, 5, u"%q", {}), -1);
}

}  // namespace
