/*
 * Runs the message formatter over a table of formats and expected texts, then in its narrow and
 * its bounded form. Arguments carry their kind, so a conversion that meets the wrong kind or no
 * argument is refused. The bounded form returns the text's length, or -1 when the text is too long
 * or the format is refused.
 */
#include "messages/format.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using messages::FormatArg;
using messages::FormatText;

// One row of the table. `text` is compared only when `ok` is true; what a refused format leaves in
// the output is not checked.
struct FormatCase {
    const WCHAR* format;
    std::vector<FormatArg> args;
    bool ok;
    const WCHAR* text;
};

TEST(FormatText, ConversionsTheLibraryUses) {
    // %d shows the 32 bits as signed whichever integer kind carries them: the unsigned 0x80000000
    // comes out as -2147483648.
    const FormatCase cases[] = {
        {QEV_W(""), {}, true, QEV_W("")},
        {QEV_W("plain"), {}, true, QEV_W("plain")},
        {QEV_W("0x%x"), {std::uint32_t{0x1A}}, true, QEV_W("0x1a")},
        {QEV_W("0x%x"), {std::uint32_t{5}}, true, QEV_W("0x5")},
        {QEV_W("0x%x"), {std::uint32_t{0}}, true, QEV_W("0x0")},
        {QEV_W("0x%x"), {std::uint32_t{0xFFFFFFFF}}, true, QEV_W("0xffffffff")},
        {QEV_W("%lu"), {std::uint32_t{4294967295u}}, true, QEV_W("4294967295")},
        {QEV_W("%lu"), {std::uint32_t{0}}, true, QEV_W("0")},
        {QEV_W("%d"), {std::int32_t{-1}}, true, QEV_W("-1")},
        {QEV_W("%d"), {std::int32_t{INT_MIN}}, true, QEV_W("-2147483648")},
        {QEV_W("%d"), {std::uint32_t{0x80000000u}}, true, QEV_W("-2147483648")},
        {QEV_W("%d"), {std::int32_t{115200}}, true, QEV_W("115200")},
        {QEV_W("[%s]"), {QEV_W("COM3")}, true, QEV_W("[COM3]")},
        {QEV_W("[%s]"), {static_cast<const WCHAR*>(nullptr)}, true, QEV_W("[(null)]")},
        {QEV_W("100%%"), {}, true, QEV_W("100%")},
        {QEV_W("%s=%lu/0x%x"), {QEV_W("a"), std::uint32_t{26}, std::uint32_t{26}}, true, QEV_W("a=26/0x1a")},
        {QEV_W("%x"), {}, false, QEV_W("")},  // missing argument
        {QEV_W("%x"), {QEV_W("text")}, false, QEV_W("")},  // wrong kind
        {QEV_W("%s"), {std::uint32_t{1}}, false, QEV_W("")},  // wrong kind
        {QEV_W("%n"), {std::uint32_t{1}}, false, QEV_W("")},  // not a conversion of ours
        {QEV_W("%ls"), {QEV_W("x")}, false, QEV_W("")},
        {QEV_W("tail %"), {}, false, QEV_W("")},
    };
    for (const FormatCase& c : cases) {
        WString out;
        const bool ok = FormatText(c.format, c.args.data(), c.args.size(), out);
        SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<WCHAR>::length(c.format)));
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.text);
        }
    }
}

TEST(FormatText, NarrowFormatsTakeNumbersButNoWideStrings) {
    std::string out;
    EXPECT_TRUE(
        FormatText("ParamMask.BaudSet %d :: Dcb.BaudRate : %d\n", {std::uint32_t{1}, std::uint32_t{9600}}, out));
    EXPECT_EQ(out, "ParamMask.BaudSet 1 :: Dcb.BaudRate : 9600\n");
    EXPECT_FALSE(FormatText("%s", {QEV_W("wide")}, out));
}

TEST(FormatBounded, ReportsLengthOnlyWhenTheTextFits) {
    WCHAR buffer[8] = {};
    // Five digits fill the bound of 5 and still count as fitting: no unit is set aside for a
    // terminating zero, so the text is compared by length.
    EXPECT_EQ(messages::FormatBounded(buffer, 5, QEV_W("%lu"), {std::uint32_t{12345}}), 5);
    EXPECT_EQ(WString(buffer, 5), QEV_W("12345"));

    // Not "small": the Windows headers define it as a macro (rpcndr.h).
    WCHAR narrow[8] = {};
    // One digit more than the bound gives -1, not a shortened length.
    EXPECT_EQ(messages::FormatBounded(narrow, 5, QEV_W("%lu"), {std::uint32_t{123456}}), -1);
    EXPECT_EQ(narrow[5], 0) << "nothing is written past the bound";

    WCHAR bad[8] = {};
    EXPECT_EQ(messages::FormatBounded(bad, 5, QEV_W("%q"), {}), -1);
}

}  // namespace
