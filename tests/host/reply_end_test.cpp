// Where ask's reply ends, over the pieces the reads hand over.
#include "core/reply_end.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

// One scenario: the end conditions, the pieces as they arrive, and the outcome. Either condition
// may be absent; with neither, everything is taken and the end is not reached.
struct Reply {
    std::optional<std::uint64_t> count;
    std::optional<std::string> until;
    std::vector<std::string> pieces;
    std::string taken;  // what belongs to the reply, all pieces together
    bool reached;
};

TEST(ReplyEnd, EndsAfterTheCountOrJustAfterTheEndTextEvenAcrossPieces) {
    const Reply cases[] = {
        {5, std::nullopt, {"hel", "lo world"}, "hello", true},
        {5, std::nullopt, {"hel"}, "hel", false},
        {std::nullopt, "\r\n", {"OK\r\nmore"}, "OK\r\n", true},
        {std::nullopt, "\r\n", {"OK\r", "\nmore"}, "OK\r\n", true},
        {std::nullopt, "END", {"abE", "N", "Dxyz"}, "abEND", true},
        {std::nullopt, "END", {"EN", "EN", "END!"}, "ENENEND", true},
        {std::nullopt, "END", {"no end"}, "no end", false},
        // Whichever comes first.
        {3, "\n", {"abcdef\n"}, "abc", true},
        {10, "\n", {"ab\ncdef"}, "ab\n", true},
        {std::nullopt, std::nullopt, {"all", " of it"}, "all of it", false},
    };
    for (const Reply& c : cases) {
        SCOPED_TRACE(c.taken);
        // One object sees all pieces of a case, since an end text may be split: "abE", "N", "Dxyz"
        // matches END over three calls.
        ReplyEnd end(c.count, c.until);
        std::string taken;
        // Take gives how many leading bytes of the piece belong to the reply. For a count of 5,
        // "hel" gives 3 and "lo world" gives 2.
        for (const std::string& piece : c.pieces) taken += piece.substr(0, end.Take(piece));
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(end.Reached(), c.reached);
        // Received counts the bytes kept, not those handed in: 3 for "abcdef\n" with a count of 3.
        EXPECT_EQ(end.Received(), c.taken.size());
    }
}

}  // namespace
}  // namespace host
