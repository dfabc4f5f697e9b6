// The display's pure parts: where a status line must start, the CR the program's own lines
// carry, timestamps before received lines, and term's view of what is received.
#include "core/display_lines.h"
#include "core/received_view.h"
#include "core/timestamps.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

TEST(Display, ALineIsOpenUntilALineFeedEndsIt) {
    // (what was shown, in pieces; whether a status line may start where it stands)
    const std::vector<std::pair<std::vector<std::string_view>, bool>> cases = {
        {{}, true},         {{"> "}, false},  {{"done\n"}, true}, {{"a\n", "b"}, false},
        {{"a", ""}, false}, {{"a\r"}, false}, {{"a\r\n"}, true},  {{"b", "\n"}, true},
    };
    for (const auto& [pieces, atStart] : cases) {
        LineStart line;
        for (const std::string_view piece : pieces) line.Saw(piece);
        EXPECT_EQ(line.AtStart(), atStart) << (pieces.empty() ? "" : pieces.back());
    }
}

TEST(Display, TheProgramsLinesGetTheirCarriageReturnOnce) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"a\n", "a\r\n"}, {"\n\n", "\r\n\r\n"}, {"a\r\nb\n", "a\r\nb\r\n"}, {"no end", "no end"}};
    for (const auto& [text, shown] : cases) EXPECT_EQ(CarriageReturnsAdded(text), shown) << text;
}

TEST(Display, TimestampsAreLocalTimeWithMilliseconds) {
    EXPECT_EQ(FormatTimestamp(0, 0, 0, 0), "[00:00:00.000] ");
    EXPECT_EQ(FormatTimestamp(23, 59, 59, 999), "[23:59:59.999] ");
    EXPECT_EQ(FormatTimestamp(9, 5, 7, 45), "[09:05:07.045] ");
}

TEST(Display, EachLineIsStampedWithTheTimeOfItsFirstByte) {
    LineStamper stamper;
    EXPECT_EQ(stamper.Feed("one\ntw", "[1] "), "[1] one\n[1] tw");
    // The rest of a line keeps its stamp; the next line, once its first byte comes, gets the new one.
    EXPECT_EQ(stamper.Feed("o\n", "[2] "), "o\n");
    EXPECT_EQ(stamper.Feed("", "[3] "), "");
    EXPECT_EQ(stamper.Feed("\n\nx", "[4] "), "[4] \n[4] \n[4] x");
    // Without a stamp nothing is added, and lines are still followed.
    EXPECT_EQ(stamper.Feed("y\n", ""), "y\n");
    EXPECT_EQ(stamper.Feed("z", "[5] "), "[5] z");
}

TEST(Display, TheViewMapsTextAndShowsHexadecimalLinesWithTheirCarriageReturn) {
    ReceivedView view(CharMap{});
    EXPECT_EQ(view.Feed("a\nb", false, ""), "a\r\nb");
    const std::string sixteen(16, 'A');
    EXPECT_EQ(view.Feed(sixteen + "B", true, ""), "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41\r\n42");
    // Back to text: the line left open was ended by the status line that said so, and the
    // next hexadecimal line starts at its beginning.
    EXPECT_EQ(view.Feed("c\n", false, ""), "c\r\n");
    EXPECT_EQ(view.Feed("C", true, ""), "43");
}

TEST(Display, TheViewStampsTheLinesItShows) {
    CharMap map;
    map.icrnl = true;
    ReceivedView view(map);
    // A device that ends its lines with CR alone, mapped: each line gets its stamp.
    EXPECT_EQ(view.Feed("ok\rnext", false, "[t] "), "[t] ok\r\n[t] next");
    // A change of view starts a line, stamped.
    EXPECT_EQ(view.Feed("\x01\n", true, "[u] "), "[u] 01 0a");
}

}  // namespace
}  // namespace host
