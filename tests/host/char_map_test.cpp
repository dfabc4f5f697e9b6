#include "core/char_map.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host {
namespace {

CharMap Map(std::string_view flags) {
    CharMap map;
    if (!flags.empty()) {
        EXPECT_FALSE(TakeCharMap(flags, map)) << flags;
    }
    return map;
}

struct Mapping {
    std::string_view flags;
    std::string_view bytes;
    std::string_view shown;  // of the bytes received
    std::string_view sent;  // of the bytes typed
};

class CharMapping : public testing::TestWithParam<Mapping> {};

TEST_P(CharMapping, MapsBothWays) {
    const CharMap map = Map(GetParam().flags);
    EXPECT_EQ(MapReceived(GetParam().bytes, map), GetParam().shown);
    EXPECT_EQ(MapSent(GetParam().bytes, map), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CharMapping,
    testing::Values(
        // Without flags a received LF is a line end on the display, and what is typed goes as it is.
        Mapping{"", "a\nb\r\x7f", "a\r\nb\r\x7f", "a\nb\r\x7f"}, Mapping{"NOINLCRNL", "a\nb\r", "a\nb\r", "a\nb\r"},
        Mapping{"ICRNL", "a\rb\r\n", "a\r\nb\r\n\r\n", "a\rb\r\n"}, Mapping{"icrnl,noinlcrnl", "a\rb", "a\nb", "a\rb"},
        Mapping{"IGNCR", "a\r\nb\r", "a\r\nb", "a\r\nb\r"},
        // IGNCR wins over ICRNL, as a tty's input flags do.
        Mapping{"IGNCR,ICRNL", "a\r", "a", "a\r"}, Mapping{"INLCR", "a\nb", "a\rb", "a\nb"},
        // ICRNL and INLCR together swap the two.
        Mapping{"ICRNL,INLCR,NOINLCRNL", "\r\n", "\n\r", "\r\n"}, Mapping{"OCRNL", "a\r\n", "a\r\r\n", "a\n\n"},
        Mapping{"ONLCRNL", "a\n\r", "a\r\n\r", "a\r\n\r"}, Mapping{"ODELBS", "a\x7f\b", "a\x7f\b", "a\b\b"},
        // A flag given later overrides one before it.
        Mapping{"NOINLCRNL,INLCRNL", "\n", "\r\n", "\n"}));

TEST(CharMap, AFlagItDoesNotKnowLeavesTheMapAsItWas) {
    for (const std::string_view flags : {"ICRNL,BOGUS", "", "ICRNL,", " ICRNL"}) {
        CharMap map;
        const std::optional<std::string> problem = TakeCharMap(flags, map);
        ASSERT_TRUE(problem) << flags;
        EXPECT_NE(problem->find("--map takes flags of ICRNL"), std::string::npos) << *problem;
        EXPECT_FALSE(map.icrnl) << flags;
    }
}

}  // namespace
}  // namespace host
