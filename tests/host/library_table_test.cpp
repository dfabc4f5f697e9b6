/*
 * Checks the number a LibraryTable gives a port path after a series of calls. Each case replays
 * its steps in order on a fresh table and then asks for one path. The expected numbers follow from
 * a table that only grows: a listing adds all its paths after those already there, and a path's
 * number is its first place, counted from 1.
 */
#include "core/library_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// One call the process made of the library: a listing that printed `paths`, an open, or a
// search that failed partway.
struct Step {
    enum Kind { List, Open, Lost } kind;
    std::vector<std::string> paths = {};
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string path;
    // Empty where the place cannot be told, which is not the same as a wrong guess.
    std::optional<std::int32_t> number;
};

class LibraryNumbers : public testing::TestWithParam<Case> {};

TEST_P(LibraryNumbers, AreTheTablesPlacesNotTheLatestListings) {
    LibraryTable table;
    for (const Step& step : GetParam().steps) {
        if (step.kind == Step::List) table.Listed(step.paths);
        if (step.kind == Step::Open) table.Opened();
        if (step.kind == Step::Lost) table.Lost();
    }
    EXPECT_EQ(table.NumberOf(GetParam().path), GetParam().number) << GetParam().what;
}

const std::string A = "/dev/ttyACM0", S = "/dev/ttyS0", U = "/dev/ttyUSB0";

// {A}, {A}, {A, U} fill places 1, 2 and 3 to 4, so U is 4. In the case that ends in 9, the open
// counts as one more {S, U}: the listings and the open take 1 to 2, 3 to 4 and 5 to 6, then S, U
// and A take 7, 8 and 9. Two opens in a row leave later places unknown even though the listings on
// both sides are equal.
INSTANTIATE_TEST_SUITE_P(
    Calls, LibraryNumbers,
    testing::Values(
        Case{"a fresh process's first listing", {{Step::List, {S, U}}}, U, 2},
        Case{"a port new in the second listing is after the first",
             {{Step::List, {A}}, {Step::List, {A}}, {Step::List, {A, U}}},
             U,
             4},
        Case{"a port keeps the first place it had", {{Step::List, {S, U}}, {Step::List, {S, A, U}}}, U, 2},
        Case{"an open's search counted as the listing around it",
             {{Step::List, {S, U}}, {Step::Open}, {Step::List, {S, U}}, {Step::List, {S, U, A}}},
             A,
             9},
        Case{"ports that changed around an open leave the places after it unknown",
             {{Step::List, {S}}, {Step::Open}, {Step::List, {S, U}}},
             U,
             std::nullopt},
        Case{"places known before stay known", {{Step::List, {S}}, {Step::Open}, {Step::List, {S, U}}}, S, 1},
        Case{"two opens with no listing between",
             {{Step::List, {S}}, {Step::Open}, {Step::Open}, {Step::List, {S}}, {Step::List, {S, U}}},
             U,
             std::nullopt},
        Case{"a search that failed partway", {{Step::List, {S}}, {Step::Lost}, {Step::List, {S, U}}}, U, std::nullopt},
        Case{"a path never listed", {{Step::List, {S}}}, U, std::nullopt}));

}  // namespace
}  // namespace host
