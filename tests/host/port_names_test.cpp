/*
 * Checks how a word given for a port is read: whether it is written as a number, and otherwise
 * which entry of a listing it names. The first is a table of words, the second a set of lookups in
 * three made-up ports.
 */
#include "core/port_names.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Written {
    std::string_view port;
    bool written;
    // Empty while `written` is true means a number that cannot be used: "0", "+3", or
    // "2147483648", which is one more than an int32 holds.
    std::optional<std::int32_t> number;
};

class WrittenPortNumbers : public testing::TestWithParam<Written> {};

TEST_P(WrittenPortNumbers, TellsNumbersFromNamesAndGoodNumbersFromBad) {
    const PortNumber read = ReadPortNumber(GetParam().port);
    EXPECT_EQ(read.written, GetParam().written);
    EXPECT_EQ(read.number, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Ports, WrittenPortNumbers,
                         testing::Values(Written{"1", true, 1}, Written{"2147483647", true, 2147483647},
                                         Written{"0", true, {}}, Written{"-1", true, {}}, Written{"+3", true, {}},
                                         Written{"2147483648", true, {}}, Written{"99999999999999999999", true, {}},
                                         Written{"ttyUSB0", false, {}}, Written{"/dev/ttyUSB0", false, {}},
                                         Written{"COM3", false, {}}, Written{"1a", false, {}},
                                         Written{"-", false, {}}));

std::vector<ListedPort> Ports() {
    ListedPort s0;
    s0.path = "/dev/ttyS0";
    s0.name = "ttyS0";
    ListedPort unnamed;
    // Its name stays empty, so the lookup of "" below has something it could wrongly match.
    unnamed.path = "/dev/ttyX";
    ListedPort com;
    com.path = "\\\\.\\COM3";
    com.name = "COM3";
    return {s0, unnamed, com};
}

TEST(FindListedPort, FindsAPortByPathOrNameAsItsBlockNumber) {
    // The result counts from 1, so the first port of the list gives 1 and not 0.
    EXPECT_EQ(FindListedPort(Ports(), "/dev/ttyS0", false), 1);
    EXPECT_EQ(FindListedPort(Ports(), "ttyS0", false), 1);
    EXPECT_EQ(FindListedPort(Ports(), "/dev/ttyX", false), 2);
    EXPECT_EQ(FindListedPort(Ports(), "COM3", false), 3);
    // The last argument says whether case is ignored: "com3" finds "COM3" only when it is true.
    EXPECT_EQ(FindListedPort(Ports(), "com3", false), std::nullopt);
    EXPECT_EQ(FindListedPort(Ports(), "com3", true), 3);
    EXPECT_EQ(FindListedPort(Ports(), "\\\\.\\com3", true), 3);
    EXPECT_EQ(FindListedPort(Ports(), "", false), std::nullopt) << "an unnamed port has no empty name";
    EXPECT_EQ(FindListedPort(Ports(), "ttyUSB0", false), std::nullopt);
}

}  // namespace
}  // namespace host
