#include "core/modem_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
namespace {

using Given = std::vector<std::pair<std::string, std::string>>;

struct Flip {
    Given given;
    ModemLine line;
    std::optional<Given> flipped;  // none: refused
};

class ModemLineFlips : public testing::TestWithParam<Flip> {};

TEST_P(ModemLineFlips, GiveTheOtherLevelAsASetting) {
    LineSettings settings;
    for (const auto& [option, value] : GetParam().given) ASSERT_FALSE(settings.Take(option, value));
    const std::optional<LineSettings> flipped = ModemLineFlipped(settings, GetParam().line);
    ASSERT_EQ(flipped.has_value(), GetParam().flipped.has_value());
    if (!flipped) return;
    EXPECT_EQ(flipped->Given(), *GetParam().flipped);
    EXPECT_NE(ModemLineHigh(*flipped, GetParam().line), ModemLineHigh(settings, GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ModemLineFlips,
    testing::Values(
        // A line left to the port is high after an open: it goes off first.
        Flip{{}, ModemLine::Dtr, Given{{"--dtr", "off"}}},
        Flip{{{"--baud", "9600"}, {"--dtr", "off"}}, ModemLine::Dtr, Given{{"--baud", "9600"}, {"--dtr", "on"}}},
        Flip{{{"--dtr", "handshake"}}, ModemLine::Dtr, Given{{"--dtr", "off"}}},
        // The other line's setting stays as it was.
        Flip{{{"--dtr", "off"}}, ModemLine::Rts, Given{{"--dtr", "off"}, {"--rts", "off"}}},
        Flip{{{"--rts", "off"}, {"--rtscts", "off"}}, ModemLine::Rts, Given{{"--rts", "on"}, {"--rtscts", "off"}}},
        // Under RTS/CTS flow control RTS is the handshake's.
        Flip{{{"--rtscts", "on"}}, ModemLine::Rts, std::nullopt},
        Flip{{{"--rtscts", "on"}}, ModemLine::Dtr, Given{{"--rtscts", "on"}, {"--dtr", "off"}}}));

}  // namespace
}  // namespace host
