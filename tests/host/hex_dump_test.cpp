/*
 * Checks the text that Feed and Finish return, with one HexDump keeping its place in the line from
 * call to call. Feed separates pairs by blanks and ends a line as soon as it holds sixteen bytes.
 * Finish ends a line left open and otherwise returns nothing, so a second call adds no empty line.
 */
#include "core/hex_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

std::string Dump(HexDump& dump, const std::vector<unsigned char>& bytes) {
    return dump.Feed(bytes.data(), bytes.size());
}

TEST(HexDump, WritesLowercasePairsSeparatedByBlanks) {
    HexDump dump;
    EXPECT_EQ(Dump(dump, {'H', 'i', 0x00, 0xFF, 0x0A}), "48 69 00 ff 0a");
    EXPECT_EQ(dump.Finish(), "\n");
    EXPECT_EQ(dump.Finish(), "");
}

TEST(HexDump, BreaksTheLineAfterEverySixteenthByte) {
    HexDump dump;
    const std::vector<unsigned char> bytes(17, 0xAB);
    EXPECT_EQ(Dump(dump, bytes), "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab\nab");
    EXPECT_EQ(dump.Finish(), "\n");

    HexDump exact;
    EXPECT_EQ(Dump(exact, std::vector<unsigned char>(16, 0x01)).back(), '\n');
    EXPECT_EQ(exact.Finish(), "") << "a full line is already ended";
}

TEST(HexDump, ReadsInPiecesLookLikeOneRead) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<unsigned char>(i * 7));
    HexDump whole;
    std::string expected = Dump(whole, bytes);
    expected += whole.Finish();

    HexDump pieces;
    std::string got;
    std::size_t at = 0;
    // 3 and 13 fill the first line exactly at the end of a piece, 0 is an empty read, and 24 fills
    // the second line and leaves 8 bytes open for Finish.
    for (const std::size_t size : {std::size_t{3}, std::size_t{13}, std::size_t{0}, std::size_t{24}}) {
        got += pieces.Feed(bytes.data() + at, size);
        at += size;
    }
    got += pieces.Finish();
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace host
